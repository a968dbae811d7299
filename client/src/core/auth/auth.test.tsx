import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { createCheckClient } from '../backend/client';
import { ThemeProvider } from '../theme/ThemeProvider';
import { parseDeepLinkTokens } from './deepLink';
import { isAlreadyRegistered } from './modes';
import { newPasswordProblem } from './NewPasswordScreen';
import { PENDING_SIGN_IN_KEY, clearPendingSignIns, hasPendingSignIn, markSignInPending } from './pending';
import { readRemembered } from './remember';
import { SignInScreen } from './SignInScreen';
import { handleDeepLinkUrl } from './useDeepLinkSignIn';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('deep-link tokens', () => {
  it.each([
    [
      'vemra://auth-callback#access_token=a&refresh_token=r&type=magiclink',
      { access_token: 'a', refresh_token: 'r', type: 'magiclink' },
    ],
    [
      'vemra://auth-callback?access_token=a&refresh_token=r',
      { access_token: 'a', refresh_token: 'r', type: null },
    ],
    // The fragment wins over a query before it.
    [
      'vemra://auth-callback?x=1#access_token=a&refresh_token=r&type=recovery',
      { access_token: 'a', refresh_token: 'r', type: 'recovery' },
    ],
    ['vemra://auth-callback#access_token=a', null],
    ['vemra://auth-callback#refresh_token=r', null],
    ['vemra://auth-callback#error=access_denied', null],
  ])('%s', (url, expected) => {
    expect(parseDeepLinkTokens(url)).toEqual(expected);
  });

  it('ignores a link with tokens when no sign-in of this app is pending', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const client = createCheckClient();
    const setSession = vi.spyOn(client.auth, 'setSession');
    const recovery = { enterRecoveryMode: vi.fn(), clearRecoveryMode: vi.fn() };
    await handleDeepLinkUrl(
      'vemra://auth-callback#access_token=a&refresh_token=r&type=recovery',
      client,
      recovery,
    );
    expect(setSession).not.toHaveBeenCalled();
    expect(recovery.enterRecoveryMode).not.toHaveBeenCalled();
  });

  it('leaves recovery mode again when a pending recovery link cannot set the session', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    markSignInPending('recovery');
    const order: string[] = [];
    const recovery = {
      enterRecoveryMode: () => order.push('enter'),
      clearRecoveryMode: () => order.push('clear'),
    };
    await handleDeepLinkUrl(
      'vemra://auth-callback#access_token=no-es-un-jwt&refresh_token=r&type=recovery',
      createCheckClient(),
      recovery,
    );
    expect(order).toEqual(['enter', 'clear']);
    expect(errors.mock.calls[0][0]).toBe('Error al establecer sesión desde enlace profundo:');
    expect(hasPendingSignIn()).toBe(true);
  });
});

describe('pending sign-ins', () => {
  it('count only within the lifetime of their kind', () => {
    const t0 = 1_000_000_000_000;
    markSignInPending('magic', t0);
    expect(hasPendingSignIn(t0 + 59 * 60 * 1000)).toBe(true);
    expect(hasPendingSignIn(t0 + 61 * 60 * 1000)).toBe(false);
    markSignInPending('confirmation', t0);
    expect(hasPendingSignIn(t0 + 23 * 60 * 60 * 1000)).toBe(true);
    clearPendingSignIns();
    expect(hasPendingSignIn(t0)).toBe(false);
    expect(localStorage.getItem(PENDING_SIGN_IN_KEY)).toBeNull();
  });

  it('fail closed on a damaged record', () => {
    localStorage.setItem(PENDING_SIGN_IN_KEY, '{nope');
    expect(hasPendingSignIn()).toBe(false);
  });
});

describe('sign-in rules', () => {
  it.each([
    ['User already registered', true],
    ['Email address already in use', true],
    ['Email address already exists', true],
    ['El correo ya está registrado', true],
    ['Ya existe una cuenta', true],
    ['Password should be at least 6 characters', false],
    [undefined, false],
  ])('"%s" means already registered: %s', (message, expected) => {
    expect(isAlreadyRegistered(message)).toBe(expected);
  });

  it.each([
    ['abcdef', 'abcdeg', 'Las contraseñas no coinciden.'],
    ['abc', 'abcd', 'Las contraseñas no coinciden.'], // the mismatch is reported first
    ['abcde', 'abcde', 'La contraseña debe tener al menos 6 caracteres.'],
    ['abcdef', 'abcdef', null],
  ])('new password %s / %s', (password, confirmation, expected) => {
    expect(newPasswordProblem(password, confirmation)).toBe(expected);
  });

  it('remembers by default, and nothing once "0" was stored', () => {
    expect(readRemembered()).toEqual({ remember: true, email: '' });
    localStorage.setItem('vemra-remember', '0');
    localStorage.setItem('vemra-remember-email', 'ana@x.es');
    expect(readRemembered()).toEqual({ remember: false, email: 'ana@x.es' });
  });
});

describe('sign-in screen', () => {
  function open() {
    return render(
      <ThemeProvider>
        <SignInScreen client={createCheckClient()} />
      </ThemeProvider>,
    );
  }
  const heading = () => screen.getByRole('heading').textContent;
  const link = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

  it('walks the modes by their links, keeping what was typed', () => {
    localStorage.setItem('vemra-remember-email', 'ana@x.es');
    open();
    expect(heading()).toBe('Iniciar sesión');
    expect(screen.getByLabelText('Correo electrónico')).toHaveValue('ana@x.es');
    expect(screen.getByRole('checkbox', { name: 'Recordar contraseña en este equipo' })).toBeChecked();
    expect(screen.getByText('o continúa con')).toBeInTheDocument();

    link('¿No tienes cuenta? Regístrate');
    expect(heading()).toBe('Crear cuenta');
    expect(screen.getByLabelText('Nombre completo')).toHaveAttribute('placeholder', 'Tu nombre');
    expect(screen.getByText('o regístrate con')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Crear cuenta' })).toHaveAttribute('type', 'submit');
    fireEvent.change(screen.getByLabelText('Correo electrónico'), { target: { value: 'eva@x.es' } });

    link('¿Ya tienes cuenta? Inicia sesión');
    link('¿Olvidaste la contraseña?');
    expect(heading()).toBe('Recuperar contraseña');
    expect(screen.getByLabelText('Correo electrónico')).toHaveValue('eva@x.es');
    expect(screen.queryByLabelText('Contraseña')).toBeNull();
    expect(screen.getByRole('button', { name: 'Enviar enlace' })).toBeInTheDocument();

    link('← Volver a inicio de sesión');
    link('Entrar con enlace mágico');
    expect(heading()).toBe('Enlace mágico');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByRole('button', { name: 'Enviar enlace mágico' })).toBeInTheDocument();
  }, 20_000);
});
