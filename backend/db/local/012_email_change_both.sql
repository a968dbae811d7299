-- An e-mail change may have to be confirmed from both addresses: the old address gets a token of
-- its own, and the account remembers that one side has confirmed.
alter table auth.users
  add column if not exists email_change_confirm_status smallint not null default 0
    check (email_change_confirm_status in (0, 1));

alter table auth.one_time_tokens drop constraint if exists one_time_tokens_kind_check;
alter table auth.one_time_tokens add constraint one_time_tokens_kind_check
  check (kind in ('signup', 'magiclink', 'recovery', 'invite', 'email_change', 'email_change_current',
                  'reauthentication'));
