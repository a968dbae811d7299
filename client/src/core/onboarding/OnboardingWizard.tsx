import { useState } from 'react';
import * as Alert from '@radix-ui/react-alert-dialog';
import clsx from 'clsx';
import { ArrowLeft, ArrowRight, Check } from 'lucide-react';
import { backend } from '../backend/client';
import { useSession } from '../session/SessionProvider';
import { StartupScreen } from '../startup/StartupScreen';
import { EmailChips } from './EmailChips';
import { finishErrorText, finishOnboarding } from './flows';
import { ATTRIBUTIONS, PURPOSES, STEPS, commitTyped, defaultWorkspaceName, type ChipsState } from './model';

const STEP_TEXT: Record<number, { title: string; text?: string }> = {
  1: {
    title: '¿Qué quieres organizar y crear?',
    text: 'Dinos qué haces y prepararemos el espacio perfecto para ti.',
  },
  2: {
    title: '¿Cómo nos conociste?',
    text: 'Ayúdanos a comprender de dónde provienen nuestros mejores creadores.',
  },
  3: { title: 'Invita a tu equipo', text: 'Ingresa los correos de las personas que se unirán a tu espacio.' },
  4: { title: '¿Cómo se llamará tu espacio?' },
};

function Choices({
  options,
  value,
  onChange,
}: {
  options: readonly string[];
  value: string;
  onChange(value: string): void;
}) {
  return (
    <div role="radiogroup" className="flex flex-wrap gap-2">
      {options.map((option) => (
        <button
          key={option}
          type="button"
          role="radio"
          aria-checked={value === option}
          onClick={() => onChange(option)}
          className={clsx(
            'flex items-center gap-1.5 rounded-full border px-4 py-2 text-sm transition-colors',
            value === option
              ? 'border-brand bg-brand text-white'
              : 'border-line bg-panel text-ink hover:border-brand/50',
          )}
        >
          {value === option && <Check aria-hidden className="h-3.5 w-3.5" />}
          {option}
        </button>
      ))}
    </div>
  );
}

/** The four onboarding steps; the panel is drawn by the no-workspace screen around it. */
export function OnboardingWizard() {
  const { user, refreshMemberships, setActiveCompany } = useSession();
  const [step, setStep] = useState(1);
  const [purpose, setPurpose] = useState('');
  const [attribution, setAttribution] = useState('');
  const [emails, setEmails] = useState<ChipsState>({ chips: [], text: '' });
  const [name, setName] = useState('');
  const [askSkip, setAskSkip] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const meta = user?.user_metadata as Record<string, unknown> | undefined;
  const placeholderName = defaultWorkspaceName(meta, user?.email);

  const finish = async () => {
    if (!user) return;
    setFinishing(true);
    setFailure(null);
    try {
      const id = await finishOnboarding(backend(), {
        user,
        purpose,
        attribution,
        name,
        invitations: emails.chips,
      });
      await refreshMemberships();
      setActiveCompany(id);
      console.info('[Onboarding] Espacio activo', id);
    } catch (error) {
      console.error('[Onboarding] Error al finalizar:', error);
      setFailure(finishErrorText(error));
      setStep(4);
      setFinishing(false);
    }
  };

  const forward = () => {
    if (step === 3) {
      const committed = commitTyped(emails);
      setEmails(committed);
      if (committed.chips.length === 0) {
        setAskSkip(true);
        return;
      }
    }
    if (step < STEPS) setStep(step + 1);
    else void finish();
  };

  if (finishing) return <StartupScreen mode="startup" />;

  const forwardDisabled = (step === 1 && !purpose) || (step === 2 && !attribution);
  const { title, text } = STEP_TEXT[step];

  return (
    <>
      <div data-testid="onboarding-step" data-step={step} className="flex min-h-[300px] flex-col gap-5">
        <div>
          <h1 className="text-2xl font-semibold text-ink">{title}</h1>
          {text && <p className="mt-1.5 text-sm text-muted">{text}</p>}
        </div>
        {step === 1 && <Choices options={PURPOSES} value={purpose} onChange={setPurpose} />}
        {step === 2 && <Choices options={ATTRIBUTIONS} value={attribution} onChange={setAttribution} />}
        {step === 3 && <EmailChips value={emails} onChange={setEmails} placeholder="nombre@empresa.com" />}
        {step === 4 && (
          <>
            <input
              type="text"
              aria-label="Nombre del espacio"
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && forward()}
              placeholder={placeholderName}
              autoFocus
              className="w-full rounded-2xl border border-line bg-panel px-4 py-3 text-lg text-ink outline-none placeholder:text-muted focus:border-brand"
            />
            {failure && (
              <div
                role="alert"
                className="rounded-2xl border border-danger/30 bg-danger/10 px-4 py-3 text-sm text-danger"
              >
                <p className="font-semibold">Error al finalizar:</p>
                <p className="mt-0.5 break-words">{failure}</p>
              </div>
            )}
          </>
        )}
      </div>

      <footer className="flex items-center gap-4 border-t border-line pt-5">
        <div className="w-24">
          {step >= 2 && (
            <button
              type="button"
              onClick={() => setStep(step - 1)}
              disabled={finishing}
              className="flex items-center gap-1.5 rounded-xl px-3 py-2 text-sm text-muted hover:bg-surface hover:text-ink disabled:opacity-50"
            >
              <ArrowLeft aria-hidden className="h-4 w-4" />
              Volver
            </button>
          )}
        </div>
        <div className="flex flex-1 flex-col items-center gap-1.5">
          <span className="text-xs text-muted">
            Paso {step} de {STEPS}
          </span>
          <div
            role="progressbar"
            aria-label={`Paso ${step} de ${STEPS}`}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={step * 25}
            className="h-1.5 w-40 overflow-hidden rounded-full bg-line"
          >
            <div className="h-full rounded-full bg-brand transition-all" style={{ width: `${step * 25}%` }} />
          </div>
        </div>
        <div className="flex w-32 justify-end">
          <button
            type="button"
            onClick={forward}
            disabled={forwardDisabled || finishing}
            className="flex items-center gap-1.5 rounded-xl bg-brand px-4 py-2 text-sm font-semibold text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {step === STEPS ? (finishing ? 'Creando…' : 'FINALIZAR') : 'Siguiente'}
            {step < STEPS && <ArrowRight aria-hidden className="h-4 w-4" />}
          </button>
        </div>
      </footer>

      <Alert.Root open={askSkip} onOpenChange={setAskSkip}>
        <Alert.Portal>
          <Alert.Overlay className="fixed inset-0 z-[70] bg-slate-950/40" />
          <Alert.Content className="fixed left-1/2 top-1/2 z-[71] w-[400px] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-panel p-6 shadow-2xl">
            <Alert.Title className="text-lg font-semibold text-ink">¿Omitir invitaciones?</Alert.Title>
            <Alert.Description className="mt-2 text-sm text-muted">
              Los equipos que colaboran desde el primer día logran mejores resultados.
            </Alert.Description>
            <div className="mt-6 flex justify-end gap-2">
              <Alert.Cancel className="rounded-xl border border-line px-4 py-2 text-sm font-medium text-ink hover:bg-surface">
                Cancelar
              </Alert.Cancel>
              <Alert.Action
                onClick={() => setStep(4)}
                className="rounded-xl bg-brand px-4 py-2 text-sm font-semibold text-white hover:bg-blue-700"
              >
                Saltar paso
              </Alert.Action>
            </div>
          </Alert.Content>
        </Alert.Portal>
      </Alert.Root>
    </>
  );
}
