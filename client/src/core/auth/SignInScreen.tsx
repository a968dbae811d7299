import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { MailCheck } from 'lucide-react';
import { backend, checkPassword, createCheckClient, type Backend } from '../backend/client';
import { inHost } from '../hostEnv';
import { openInBrowser } from '../hostServices';
import { AuthLayout, FieldLabel, inputClass, linkButtonClass, primaryButtonClass } from './AuthLayout';
import { BUSY_LABEL, errorText, isAlreadyRegistered, modeTexts, type SignInMode } from './modes';
import { PasswordInput } from './PasswordInput';
import { markSignInPending, type PendingKind } from './pending';
import { applyRememberRule, readRemembered, readRememberedPassword } from './remember';
import { HOST_AUTH_CALLBACK, browserReturnAddress, emailReturnAddress } from './returnAddress';

const EMAIL_PLACEHOLDER = 'nombre@empresa.com';

function notePending(kind: PendingKind) {
  // Only the host receives tokens by deep link; a browser lands on the page itself.
  if (inHost()) markSignInPending(kind);
}

function GoogleMark() {
  return (
    <svg aria-hidden viewBox="0 0 48 48" className="h-4 w-4">
      <path
        fill="#FFC107"
        d="M43.6 20.5H42V20H24v8h11.3C33.7 32.7 29.2 36 24 36c-6.6 0-12-5.4-12-12s5.4-12 12-12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 12.9 4 4 12.9 4 24s8.9 20 20 20 20-8.9 20-20c0-1.3-.1-2.4-.4-3.5z"
      />
      <path
        fill="#FF3D00"
        d="M6.3 14.7l6.6 4.8C14.7 15.1 19 12 24 12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 16.3 4 9.7 8.3 6.3 14.7z"
      />
      <path
        fill="#4CAF50"
        d="M24 44c5.2 0 9.9-2 13.4-5.2l-6.2-5.2C29.2 35.1 26.7 36 24 36c-5.2 0-9.6-3.3-11.3-7.9l-6.5 5C9.5 39.6 16.2 44 24 44z"
      />
      <path
        fill="#1976D2"
        d="M43.6 20.5H42V20H24v8h11.3c-.8 2.2-2.2 4.2-4.1 5.6l6.2 5.2C37 39.2 44 34 44 24c0-1.3-.1-2.4-.4-3.5z"
      />
    </svg>
  );
}

export function SignInScreen({ client = backend() }: { client?: Backend }) {
  const [check] = useState(createCheckClient);
  const [initial] = useState(readRemembered);
  const [mode, setMode] = useState<SignInMode>('signin');
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState(initial.email);
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(initial.remember);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<ReactNode>(null);
  const passwordTouched = useRef(false);

  useEffect(() => {
    let gone = false;
    void readRememberedPassword(initial.email).then((stored) => {
      if (!gone && stored && !passwordTouched.current) setPassword(stored);
    });
    return () => {
      gone = true;
    };
  }, [initial.email]);

  const switchMode = (next: SignInMode) => {
    setMode(next);
    setError(null);
    setInfo(null);
  };

  const clearLines = () => {
    setError(null);
    setInfo(null);
  };

  const alreadyRegistered = (
    <>
      Este correo ya está registrado. Por favor, inicia sesión. Si no recuerdas tu contraseña, puedes{' '}
      <button type="button" className={linkButtonClass} onClick={() => switchMode('forgot')}>
        restablecerla
      </button>{' '}
      o ingresar con un{' '}
      <button type="button" className={linkButtonClass} onClick={() => switchMode('magic')}>
        enlace mágico
      </button>
      .
    </>
  );

  async function submitSignIn() {
    const { data, error: checkError } = await checkPassword(check, email, password);
    if (checkError) return setError(errorText(checkError));
    if (data.user?.user_metadata?.require_2fa === true) {
      notePending('code');
      const { error: codeError } = await client.auth.signInWithOtp({
        email,
        options: { shouldCreateUser: false, emailRedirectTo: emailReturnAddress() },
      });
      if (codeError) return setError(errorText(codeError));
      setCode('');
      switchMode('signin_2fa');
      setInfo(
        'Se requiere verificación de dos pasos. Hemos enviado un código de acceso a tu correo electrónico.',
      );
      return;
    }
    const { error: signInError } = await client.auth.signInWithPassword({ email, password });
    if (signInError) return setError(errorText(signInError));
    await applyRememberRule(remember, email, password);
  }

  async function submitCode() {
    const { error: verifyError } = await client.auth.verifyOtp({ email, token: code.trim(), type: 'email' });
    if (verifyError) return setError(errorText(verifyError));
    switchMode('signin');
    await applyRememberRule(remember, email, password);
  }

  async function submitSignUp() {
    notePending('confirmation');
    const { data, error: signUpError } = await client.auth.signUp({
      email,
      password,
      options: { data: { full_name: fullName }, emailRedirectTo: emailReturnAddress() },
    });
    if (signUpError) {
      if (isAlreadyRegistered(signUpError.message)) {
        switchMode('signin');
        setInfo(alreadyRegistered);
      } else {
        setError(errorText(signUpError));
      }
      return;
    }
    if (!data.session) switchMode('signup_verify');
  }

  async function submitForgot() {
    notePending('recovery');
    const { error: resetError } = await client.auth.resetPasswordForEmail(email, {
      redirectTo: emailReturnAddress(),
    });
    if (resetError) return setError(errorText(resetError));
    setInfo('Te enviamos un enlace a tu correo para restablecer la contraseña.');
  }

  async function submitMagic() {
    notePending('magic');
    const { error: linkError } = await client.auth.signInWithOtp({
      email,
      options: { emailRedirectTo: emailReturnAddress() },
    });
    if (linkError) return setError(errorText(linkError));
    setInfo('Enviamos un enlace mágico a tu correo. Haz clic en él para entrar.');
  }

  async function onSubmit(event: FormEvent) {
    event.preventDefault();
    if (mode === 'signup_verify') return switchMode('signin');
    clearLines();
    setBusy(true);
    try {
      if (mode === 'signin') await submitSignIn();
      else if (mode === 'signin_2fa') await submitCode();
      else if (mode === 'signup') await submitSignUp();
      else if (mode === 'forgot') await submitForgot();
      else if (mode === 'magic') await submitMagic();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  async function signInWithGoogle() {
    clearLines();
    try {
      if (inHost()) {
        const { data, error: urlError } = await client.auth.signInWithOAuth({
          provider: 'google',
          options: { redirectTo: HOST_AUTH_CALLBACK, skipBrowserRedirect: true },
        });
        if (urlError) return setError(errorText(urlError));
        markSignInPending('google');
        try {
          await openInBrowser(data.url);
        } catch (openError) {
          console.error('Error al abrir navegador externo:', openError);
          setError('No se pudo abrir el navegador del sistema.');
        }
        return;
      }
      const { error: redirectError } = await client.auth.signInWithOAuth({
        provider: 'google',
        options: { redirectTo: browserReturnAddress() },
      });
      if (redirectError) setError(errorText(redirectError));
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  const texts = modeTexts[mode];

  if (mode === 'signup_verify') {
    return (
      <AuthLayout>
        <form onSubmit={onSubmit} data-mode={mode} className="flex flex-col items-center text-center">
          <div className="mb-4 flex h-14 w-14 items-center justify-center rounded-2xl bg-brand/10 text-brand">
            <MailCheck aria-hidden className="h-7 w-7" />
          </div>
          <h1 className="text-xl font-semibold text-ink">{texts.title}</h1>
          <p className="mt-3 text-sm text-ink">
            Te enviamos un enlace de activación a tu correo electrónico.
          </p>
          <p className="mt-2 text-sm text-muted">
            Solo abre tu bandeja de entrada y confírmalo para empezar a crear tu primer espacio de trabajo.
          </p>
          <p className="mt-3 text-xs text-muted">¿No lo ves? Revisa en spam, a veces se esconde por ahí.</p>
          <button type="submit" className={`${primaryButtonClass} mt-6`}>
            {texts.submit}
          </button>
        </form>
      </AuthLayout>
    );
  }

  const showEmail = mode !== 'magic';
  const showPassword = mode === 'signin' || mode === 'signup';

  return (
    <AuthLayout>
      <form onSubmit={onSubmit} data-mode={mode} className="flex flex-col gap-4">
        <div className="mb-1">
          <h1 className="text-xl font-semibold text-ink">{texts.title}</h1>
          {texts.subtitle && <p className="mt-1 text-sm text-muted">{texts.subtitle}</p>}
        </div>

        {mode === 'signup' && (
          <div>
            <FieldLabel htmlFor="signin-name">Nombre completo</FieldLabel>
            <input
              id="signin-name"
              className={inputClass}
              placeholder="Tu nombre"
              autoComplete="name"
              required
              value={fullName}
              onChange={(e) => setFullName(e.target.value)}
            />
          </div>
        )}

        {showEmail && (
          <div>
            <FieldLabel htmlFor="signin-email">Correo electrónico</FieldLabel>
            <input
              id="signin-email"
              type="email"
              className={inputClass}
              placeholder={EMAIL_PLACEHOLDER}
              autoComplete="email"
              required
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </div>
        )}

        {showPassword && (
          <div>
            <FieldLabel
              htmlFor="signin-password"
              aside={
                mode === 'signin' ? (
                  <button
                    type="button"
                    className={`text-xs ${linkButtonClass}`}
                    onClick={() => switchMode('forgot')}
                  >
                    ¿Olvidaste la contraseña?
                  </button>
                ) : undefined
              }
            >
              Contraseña
            </FieldLabel>
            {mode === 'signup' ? (
              <PasswordInput
                id="signin-password"
                placeholder="Mínimo 6 caracteres"
                autoComplete="new-password"
                required
                minLength={6}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            ) : (
              <input
                id="signin-password"
                type="password"
                className={inputClass}
                placeholder="Mínimo 6 caracteres"
                autoComplete="current-password"
                required
                minLength={6}
                value={password}
                onChange={(e) => {
                  passwordTouched.current = true;
                  setPassword(e.target.value);
                }}
              />
            )}
          </div>
        )}

        {mode === 'signin' && (
          <label className="flex items-center gap-2 text-sm text-ink">
            <input
              type="checkbox"
              className="h-4 w-4 rounded border-line accent-brand"
              checked={remember}
              onChange={(e) => setRemember(e.target.checked)}
            />
            Recordar contraseña en este equipo
          </label>
        )}

        {mode === 'signin_2fa' && (
          <div>
            <FieldLabel htmlFor="signin-code">Código de seguridad (2FA)</FieldLabel>
            <input
              id="signin-code"
              className={`${inputClass} text-center font-mono tracking-[0.4em]`}
              placeholder="000000"
              autoComplete="one-time-code"
              inputMode="numeric"
              required
              maxLength={6}
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </div>
        )}

        {error && (
          <p role="alert" data-line="error" className="text-sm text-danger">
            {error}
          </p>
        )}
        {info && (
          <p role="status" data-line="info" className="text-sm text-success">
            {info}
          </p>
        )}

        <button type="submit" disabled={busy} className={primaryButtonClass}>
          {busy ? BUSY_LABEL : texts.submit}
        </button>

        {(mode === 'signin' || mode === 'signup') && (
          <>
            <div className="flex items-center gap-3 text-xs text-muted">
              <span className="h-px flex-1 bg-line" />
              {mode === 'signin' ? 'o continúa con' : 'o regístrate con'}
              <span className="h-px flex-1 bg-line" />
            </div>
            <button
              type="button"
              onClick={() => void signInWithGoogle()}
              className="flex w-full items-center justify-center gap-2 rounded-lg border border-line bg-panel px-4 py-2.5 text-sm font-medium text-ink transition hover:bg-surface"
            >
              <GoogleMark />
              Google
            </button>
          </>
        )}

        <div className="flex flex-col items-center gap-2 pt-1 text-sm">
          {mode === 'signin' && (
            <>
              <button type="button" className={linkButtonClass} onClick={() => switchMode('signup')}>
                ¿No tienes cuenta? Regístrate
              </button>
              <button type="button" className={linkButtonClass} onClick={() => switchMode('magic')}>
                Entrar con enlace mágico
              </button>
            </>
          )}
          {mode === 'signin_2fa' && (
            <button type="button" className={linkButtonClass} onClick={() => switchMode('signin')}>
              ← Cancelar y volver
            </button>
          )}
          {mode === 'signup' && (
            <button type="button" className={linkButtonClass} onClick={() => switchMode('signin')}>
              ¿Ya tienes cuenta? Inicia sesión
            </button>
          )}
          {(mode === 'forgot' || mode === 'magic') && (
            <button type="button" className={linkButtonClass} onClick={() => switchMode('signin')}>
              ← Volver a inicio de sesión
            </button>
          )}
        </div>
      </form>
    </AuthLayout>
  );
}
