import { describe, expect, it } from 'vitest';
import { canSubmitCode, needsReauthentication, secondStepOn } from './security';

describe('when the code dialog opens', () => {
  it.each([
    [{ status: 400, code: 'reauthentication_needed', message: 'Password update requires reauthentication' }, true],
    [{ status: 400, message: 'Email change requires reauthentication' }, true],
    [{ status: 422, code: 'email_exists', message: 'A user with this email address has already been registered' }, false],
    [{ status: 422, code: 'same_password', message: 'New password should be different from the old password.' }, false],
    [{ status: 422, code: 'weak_password', message: 'Password should be at least 6 characters.' }, false],
    [{ status: 0, message: 'Failed to fetch' }, false],
    [null, false],
  ])('%j → %s', (error, expected) => {
    expect(needsReauthentication(error)).toBe(expected);
  });

  it('sends a code only with a change pending and a code typed', () => {
    expect(canSubmitCode(' 123456 ', 'email')).toBe(true);
    expect(canSubmitCode('   ', 'password')).toBe(false);
    expect(canSubmitCode('123456', null)).toBe(false);
  });

  it('reads the switch from an exact true only', () => {
    expect([{ require_2fa: true }, { require_2fa: 'true' }, {}, null].map(secondStepOn)).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});
