-- When the account's password was last given correctly: switching off the e-mail code at sign-in
-- must follow a password check, not only a session (a stolen session alone cannot drop it).
alter table auth.users add column if not exists password_checked_at timestamptz;
