import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { FunctionsHttpError, type User } from '@supabase/supabase-js';
import type { Backend } from '../backend/client';
import { sendInvitation } from '../invite/invitation';
import { SessionContextProvider, type SessionContextValue } from '../session/SessionProvider';
import { ThemeProvider } from '../theme/ThemeProvider';
import { finishErrorText, finishOnboarding, joinInvitedWorkspace, newUuid } from './flows';
import { addPasted, commitTyped, defaultWorkspaceName } from './model';
import { OnboardingWizard } from './OnboardingWizard';

// ---- a recording stand-in for the backend client (the real one is exercised end to end) ----

interface Call {
  table: string;
  op: string;
  payload?: unknown;
  filters: [string, unknown][];
}
type Answer = { data?: unknown; error?: { message: string } | null };

function fakeBackend({
  tables = {},
  session = { expires_at: 10_000, access_token: 'token' } as Record<string, unknown> | null,
  refresh = { data: { session: { expires_at: 20_000 } }, error: null } as unknown,
  invoke = { data: {}, error: null } as unknown,
}: {
  tables?: Record<string, (call: Call) => Answer>;
  session?: Record<string, unknown> | null;
  refresh?: unknown;
  invoke?: unknown;
} = {}) {
  const calls: Call[] = [];
  const auth = {
    getSession: vi.fn(async () => ({ data: { session }, error: null })),
    refreshSession: vi.fn(async () => refresh),
    updateUser: vi.fn(async () => ({ data: {}, error: null })),
  };
  const functions = { invoke: vi.fn(async () => invoke) };
  const from = (table: string) => {
    const call: Call = { table, op: 'select', filters: [] };
    const settle = () => {
      calls.push(call);
      const answer = tables[table]?.(call) ?? {};
      return Promise.resolve({ data: answer.data ?? null, error: answer.error ?? null });
    };
    const builder: Record<string, unknown> = {
      select: () => builder,
      order: () => builder,
      eq: (column: string, value: unknown) => (call.filters.push([column, value]), builder),
      is: (column: string, value: unknown) => (call.filters.push([column, value]), builder),
      maybeSingle: settle,
      then: (ok: (v: unknown) => unknown, fail: (e: unknown) => unknown) => settle().then(ok, fail),
    };
    for (const op of ['insert', 'update', 'upsert']) {
      builder[op] = (payload: unknown) => {
        call.op = op;
        call.payload = payload;
        return builder;
      };
    }
    return builder;
  };
  return { client: { auth, functions, from } as unknown as Backend, calls, auth, functions };
}

const user = (meta: Record<string, unknown> = {}) =>
  ({ id: 'u1', email: 'diego.paz@estudio.test', user_metadata: meta }) as unknown as User;

// ---- pure rules ----

describe('wizard rules', () => {
  it.each([
    [{ full_name: 'Diseño Ágil' }, 'x@y.z', 'Espacio de Diseo gil'],
    [{}, 'diego.paz@estudio.test', 'Espacio de diegopaz'],
    [{ full_name: '   ' }, null, 'Espacio de Mi'],
  ])('default name for %j and %s is %s', (meta, email, expected) => {
    expect(defaultWorkspaceName(meta, email)).toBe(expected);
  });

  it.each<[string, string[], string, string[], string]>([
    ['valid with separators', [], ' ana@estudio.mx; ', ['ana@estudio.mx'], ''],
    ['invalid stays typed', [], 'ana@estudio', [], 'ana@estudio'],
    ['a repeat keeps one chip', ['ana@estudio.mx'], 'ana@estudio.mx', ['ana@estudio.mx'], 'ana@estudio.mx'],
    ['empty does nothing', ['b@c.de'], '  ', ['b@c.de'], '  '],
  ])('committing: %s', (_name, chips, text, expectedChips, expectedText) => {
    expect(commitTyped({ chips, text })).toEqual({ chips: expectedChips, text: expectedText });
  });

  it('pastes every new valid address split at blanks, commas and semicolons', () => {
    expect(addPasted(['a@b.co'], 'a@b.co; c@d.io,e@f.es\n  mal@  g@h.mx')).toEqual([
      'a@b.co',
      'c@d.io',
      'e@f.es',
      'g@h.mx',
    ]);
  });

  it('makes version-4 ids also where randomUUID is missing', () => {
    const v4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(newUuid()).toMatch(v4);
    const own = Object.getOwnPropertyDescriptor(crypto, 'randomUUID');
    Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      const ids = new Set(Array.from({ length: 50 }, newUuid));
      expect(ids.size).toBe(50);
      for (const id of ids) expect(id).toMatch(v4);
    } finally {
      if (own) Object.defineProperty(crypto, 'randomUUID', own);
      else delete (crypto as { randomUUID?: unknown }).randomUUID;
    }
  });

  it.each([
    [{ message: 'duplicate key' }, 'duplicate key'],
    [{ description: 'sin permiso' }, 'sin permiso'],
    [{ code: 42 }, '{"code":42}'],
    [{}, 'No se pudo crear el espacio de trabajo.'],
    [null, 'No se pudo crear el espacio de trabajo.'],
  ])('finish error %j reads %s', (error, expected) => {
    expect(finishErrorText(error)).toBe(expected);
  });
});

// ---- backend flows ----

describe('finishing the onboarding', () => {
  const input = (meta = {}) => ({
    user: user(meta),
    purpose: 'Marketing',
    attribution: 'YouTube',
    name: '  ',
    invitations: ['ana@estudio.mx', 'luis@estudio.mx'],
  });

  it('renews a session that ends within 300 s, then creates the named workspace and invites in the background', async () => {
    const fake = fakeBackend({
      session: { expires_at: 1000 + 200, access_token: 'viejo' },
      tables: { profiles: (c) => (c.op === 'select' ? { data: { id: 'u1' } } : {}) },
    });
    const id = await finishOnboarding(
      fake.client,
      input({ full_name: 'Diego Paz' }),
      () => 1000 * 1000,
      () => 'c-new',
    );
    expect(id).toBe('c-new');
    expect(fake.auth.refreshSession).toHaveBeenCalledTimes(1);
    expect(fake.calls.map((c) => `${c.table}:${c.op}`)).toEqual([
      'profiles:select',
      'profiles:update',
      'companies:insert',
    ]);
    expect(fake.calls[2].payload).toEqual({ id: 'c-new', name: 'Espacio de Diego Paz', created_by: 'u1' });
    expect(fake.auth.updateUser).toHaveBeenCalledWith({
      data: { onboarding_purpose: 'Marketing', onboarding_attribution: 'YouTube' },
    });
    await vi.waitFor(() => expect(fake.functions.invoke).toHaveBeenCalledTimes(2));
    expect(fake.functions.invoke).toHaveBeenCalledWith('invite-member', {
      body: { email: 'ana@estudio.mx', company_id: 'c-new', role_id: null },
      headers: { Authorization: 'Bearer viejo' },
    });
  });

  it.each<[string, Parameters<typeof fakeBackend>[0], string]>([
    ['no session', { session: null }, 'Tu sesión no es válida. Por favor, cierra sesión e ingresa de nuevo.'],
    [
      'a failed renewal',
      { session: { expires_at: 1100 }, refresh: { data: { session: null }, error: { message: 'x' } } },
      'No se pudo renovar la sesión de usuario de forma segura. Reingresa a la aplicación.',
    ],
    [
      'a profile that cannot be written',
      { tables: { profiles: (c) => (c.op === 'insert' ? { error: { message: 'denegado' } } : {}) } },
      'No se pudo verificar tu perfil de usuario: denegado',
    ],
    [
      'a refused workspace',
      { tables: { companies: () => ({ error: { message: 'nombre vacío' } }) } },
      'nombre vacío',
    ],
  ])('fails with its text on %s', async (_name, setup, text) => {
    const fake = fakeBackend(setup);
    const failure = await finishOnboarding(fake.client, input(), () => 1000 * 1000).catch(finishErrorText);
    expect(failure).toBe(text);
    expect(fake.functions.invoke).not.toHaveBeenCalled();
  });
});

describe('joining the invited workspace', () => {
  const setup = (membership: unknown, invitation: unknown) =>
    fakeBackend({
      tables: {
        memberships: (c) => (c.op === 'select' ? { data: membership } : {}),
        invitations: () => ({ data: invitation }),
      },
    });

  it('inserts the membership with the role of the backend-held invitation and clears the metadata', async () => {
    const fake = setup(null, { company_id: 'c9', role_id: 'r-admin' });
    const meta = { invited_company_id: 'c9', invited_role_id: 'r-forjado' };
    expect(await joinInvitedWorkspace(fake.client, user(meta), 'c9')).toBe('joined');
    const insert = fake.calls.find((c) => c.table === 'memberships' && c.op === 'insert');
    expect(insert?.payload).toEqual({ user_id: 'u1', company_id: 'c9', role: 'member', role_id: 'r-admin' });
    expect(fake.calls.find((c) => c.table === 'profiles')?.payload).toEqual({
      id: 'u1',
      full_name: 'diego.paz',
    });
    expect(fake.auth.updateUser).toHaveBeenCalledWith({
      data: { invited_company_id: null, invited_role_id: null },
    });
  });

  it('does not join on metadata alone', async () => {
    const fake = setup(null, null);
    expect(await joinInvitedWorkspace(fake.client, user({ invited_company_id: 'c9' }), 'c9')).toBe(
      'not-invited',
    );
    expect(fake.calls.some((c) => c.op !== 'select')).toBe(false);
    expect(fake.auth.updateUser).not.toHaveBeenCalled();
  });

  it('never adds a second membership next to a revoked one', async () => {
    const fake = setup({ id: 'm1', is_active: false }, { company_id: 'c9', role_id: null });
    const outcome = await joinInvitedWorkspace(fake.client, user({ full_name: 'Ana' }), 'c9');
    expect(outcome).toBe('withdrawn');
    expect(fake.calls.some((c) => c.op === 'insert' || c.table === 'profiles')).toBe(false);
  });

  it('reports a refused insert', async () => {
    const fake = fakeBackend({
      tables: {
        memberships: (c) => (c.op === 'insert' ? { error: { message: 'violates row-level security' } } : {}),
        invitations: () => ({ data: { company_id: 'c9', role_id: null } }),
      },
    });
    await expect(joinInvitedWorkspace(fake.client, user({ full_name: 'Ana' }), 'c9')).rejects.toMatchObject({
      message: 'violates row-level security',
    });
  });
});

describe('the invitation call', () => {
  const request = { email: 'ana@estudio.mx', companyId: 'c1', roleId: 'r2' };
  const refusal = new FunctionsHttpError(
    new Response(JSON.stringify({ error: 'Ya es miembro del espacio.' }), { status: 400 }),
  );

  it.each<[string, unknown, string | null]>([
    ['success', { data: { ok: true }, error: null }, null],
    ['an error text in the data', { data: { error: 'Correo inválido.' }, error: null }, 'Correo inválido.'],
    ['a refusal with its text', { data: null, error: refusal }, 'Ya es miembro del espacio.'],
    ['a network failure', { data: null, error: new Error('Failed to fetch') }, 'Failed to fetch'],
    ['a failure without text', { data: null, error: new Error('') }, 'No se pudo enviar la invitación.'],
  ])('%s', async (_name, answer, expected) => {
    const fake = fakeBackend({ invoke: answer });
    expect((await sendInvitation(request, fake.client)).error).toBe(expected);
  });
});

// ---- the wizard on screen ----

describe('onboarding wizard', () => {
  const session = {
    user: user({ full_name: 'Diseño Ágil' }),
    refreshMemberships: async () => {},
    setActiveCompany: () => {},
  } as unknown as SessionContextValue;

  it('walks the steps with their checks, chips and the skip question', async () => {
    const ui = userEvent.setup();
    render(
      <ThemeProvider>
        <SessionContextProvider value={session}>
          <OnboardingWizard />
        </SessionContextProvider>
      </ThemeProvider>,
    );
    const next = () => screen.getByRole('button', { name: /Siguiente|FINALIZAR/ });
    expect(screen.getByText('Paso 1 de 4')).toBeInTheDocument();
    expect(next()).toBeDisabled();
    await ui.click(screen.getByRole('radio', { name: 'Consultoría' }));
    await ui.click(next());
    expect(screen.getByRole('heading', { name: '¿Cómo nos conociste?' })).toBeInTheDocument();
    expect(next()).toBeDisabled();
    await ui.click(screen.getByRole('radio', { name: 'LinkedIn' }));
    await ui.click(next());

    const field = screen.getByRole('textbox', { name: 'Correos de tu equipo' });
    expect(field).toHaveAttribute('placeholder', 'nombre@empresa.com');
    await ui.type(field, 'ana@estudio.mx; ');
    await ui.type(field, 'no-es-correo{Enter}');
    const chips = () => screen.queryAllByTestId('email-chip').map((c) => c.textContent);
    expect(chips()).toEqual(['ana@estudio.mx']);
    expect(field).toHaveValue('no-es-correo');
    expect(field).not.toHaveAttribute('placeholder');
    await ui.clear(field);
    await ui.type(field, '{Backspace}');
    expect(chips()).toEqual([]);

    await ui.click(next());
    expect(screen.getByRole('alertdialog', { name: '¿Omitir invitaciones?' })).toBeInTheDocument();
    await ui.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.getByText('Paso 3 de 4')).toBeInTheDocument();
    await ui.click(next());
    await ui.click(screen.getByRole('button', { name: 'Saltar paso' }));

    expect(screen.getByText('Paso 4 de 4')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Nombre del espacio' })).toHaveAttribute(
      'placeholder',
      'Espacio de Diseo gil',
    );
    expect(next()).toHaveTextContent('FINALIZAR');
    await ui.click(screen.getByRole('button', { name: 'Volver' }));
    expect(screen.getByText('Paso 3 de 4')).toBeInTheDocument();
  }, 20_000);
});
