-- The mail outbox of the stand-in: every e-mail the backend sends lands here instead of going to
-- a mail server; the gateway shows it under /mail. Only the gateway (as service_role) uses it.

create schema if not exists vemra_mail;
revoke all on schema vemra_mail from public;
grant usage on schema vemra_mail to service_role;

create table if not exists vemra_mail.messages (
  id bigint generated always as identity primary key,
  created_at timestamptz not null default now(),
  to_address text not null,
  subject text not null,
  kind text not null,
  html text not null,
  body_text text not null,
  -- What tests look for without parsing the message: the code and the link.
  meta jsonb not null default '{}'
);
create index if not exists messages_to_idx on vemra_mail.messages (lower(to_address), id desc);

grant select, insert, delete on vemra_mail.messages to service_role;
