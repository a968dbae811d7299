export type SignInMode = 'signin' | 'signup' | 'forgot' | 'magic' | 'signin_2fa' | 'signup_verify';

export const modeTexts: Record<SignInMode, { title: string; subtitle: string | null; submit: string }> = {
  signin: { title: 'Iniciar sesión', subtitle: 'Entra para gestionar tus proyectos.', submit: 'Entrar' },
  signup: {
    title: 'Crear cuenta',
    subtitle: 'Empieza a gestionar proyectos y producción.',
    submit: 'Crear cuenta',
  },
  forgot: {
    title: 'Recuperar contraseña',
    subtitle: 'Te enviamos un enlace para restablecer tu contraseña.',
    submit: 'Enviar enlace',
  },
  magic: {
    title: 'Enlace mágico',
    subtitle: 'Recibe un enlace en tu correo para entrar sin contraseña.',
    submit: 'Enviar enlace mágico',
  },
  signin_2fa: {
    title: 'Verificación de seguridad',
    subtitle: 'Hemos enviado un código OTP a tu correo electrónico.',
    submit: 'Verificar código',
  },
  signup_verify: {
    title: '¡Casi listo! Solo un paso más',
    subtitle: null,
    submit: 'Entendido, ir a Iniciar sesión',
  },
};

export const BUSY_LABEL = 'Un momento…';
export const GENERIC_ERROR = 'Ocurrió un error.';

const alreadyRegisteredMarks = [
  'already registered',
  'already exists',
  'already in use',
  'registrado',
  'existe',
];

/** Whether a sign-up error means the address already has an account. */
export function isAlreadyRegistered(message: string | null | undefined): boolean {
  const text = (message ?? '').toLowerCase();
  return alreadyRegisteredMarks.some((mark) => text.includes(mark));
}

export function errorText(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : GENERIC_ERROR;
}
