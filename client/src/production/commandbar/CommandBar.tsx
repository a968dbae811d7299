import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import * as RadixDialog from '@radix-ui/react-dialog';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import {
  ArrowRight,
  Building2,
  CircleCheck,
  Circle,
  AtSign,
  CalendarDays,
  FileText,
  FolderKanban,
  Plus,
  Search,
  Slash,
} from 'lucide-react';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { visibleEntries, type CommandBarAnchor } from '../../core/frame';
import { usePermissions } from '../../core/permissions/PermissionsProvider';
import { useIsManager, useActingUser } from '../../core/session/acting';
import { useSession } from '../../core/session/SessionProvider';
import { useCommandData } from './api';
import { createFromCommand, type CreationOutcome } from './create';
import { anchoredBox } from './layout';
import { parseCommand } from './parse';
import { allRows, EXAMPLE_LINE, sectionsFor, type Row, type RowIcon } from './rows';
import { moveHighlight } from './keyboard';

export interface CommandBarProps {
  prefill: string;
  anchor?: CommandBarAnchor;
  onClose(): void;
  /** Called once a creation has an outcome (the bar closes then). */
  onCreated(outcome: CreationOutcome): void;
  /** Only one creation runs at a time, across openings: false when one is running already. */
  beginCreation(): boolean;
  endCreation(): void;
  client?: Backend;
}

const ICONS: Record<RowIcon, ReactNode> = {
  task: <Circle />,
  done: <CircleCheck />,
  project: <FolderKanban />,
  client: <Building2 />,
  template: <FileText />,
  navigate: <ArrowRight />,
  command: <Slash />,
  create: <Plus />,
};

export function CommandBar({
  prefill,
  anchor,
  onClose,
  onCreated,
  beginCreation,
  endCreation,
  client = backend(),
}: CommandBarProps) {
  const [text, setText] = useState(prefill);
  const [highlight, setHighlight] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const { user, activeCompanyId } = useSession();
  const { userId } = useActingUser();
  const { can } = usePermissions();
  const manager = useIsManager();
  const { data } = useCommandData(client);
  // Enter pressed before the projects and people are read would parse the text without them (or
  // do nothing); it waits for them instead.
  const enterPending = useRef(false);

  const result = useMemo(
    () =>
      parseCommand(text, {
        now: new Date(),
        mayCreateRecords: manager,
        members: data?.members ?? [],
        clients: data?.clients ?? [],
        projects: data?.projects ?? [],
      }),
    [text, manager, data],
  );
  const navigation = useMemo(() => visibleEntries(can), [can]);
  const sections = useMemo(
    () => sectionsFor(text, result, { data, navigation, can, mayCreateRecords: manager }),
    [text, result, data, navigation, can, manager],
  );
  const rows = useMemo(() => allRows(sections), [sections]);

  // The highlight returns to the first row whenever the text changes.
  const changeText = (next: string) => {
    setText(next);
    setHighlight(0);
    enterPending.current = false;
  };

  const putText = (next: string) => {
    changeText(next);
    requestAnimationFrame(() => {
      const field = input.current;
      field?.focus();
      field?.setSelectionRange(next.length, next.length);
    });
  };

  const create = async () => {
    if (!activeCompanyId || !user || !userId || !data) return;
    if (result.kind === 'search' || result.kind === 'navigate') return;
    if (!beginCreation()) return;
    try {
      const outcome = await createFromCommand(client, result, {
        company: activeCompanyId,
        user: user.id,
        data,
      });
      if (outcome.ok) {
        await Promise.all(
          [
            cacheKeys.dashboard(activeCompanyId),
            cacheKeys.tareas(),
            cacheKeys.proyectos(activeCompanyId),
            cacheKeys.clientes(activeCompanyId),
            cacheKeys.commandData(activeCompanyId),
          ].map((queryKey) => queryClient.invalidateQueries({ queryKey })),
        );
      }
      onCreated(outcome);
    } finally {
      endCreation();
    }
  };

  const activate = (row: Row | undefined) => {
    if (!row) {
      if (rows.length === 0) void create();
      return;
    }
    const { action } = row;
    if (action.type === 'text') putText(action.text);
    else if (action.type === 'navigate') {
      navigate(action.to);
      onClose();
    } else void create();
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => moveHighlight(h, event.key === 'ArrowDown' ? 1 : -1, rows.length));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (data) activate(rows[highlight]);
      else enterPending.current = true;
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  useEffect(() => {
    if (!enterPending.current || !data) return;
    enterPending.current = false;
    activate(rows[highlight]);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs when the data arrives
  }, [data]);

  const box = anchor ? anchoredBox(anchor, window.innerWidth) : null;
  const optionId = (i: number) => `${listId}-${i}`;
  const firstIndex = sections.map((_, k) => sections.slice(0, k).reduce((n, s) => n + s.rows.length, 0));

  return (
    <RadixDialog.Root open modal={false} onOpenChange={(next) => !next && onClose()}>
      <RadixDialog.Portal>
        <div aria-hidden className={clsx('fixed inset-0 z-50', !box && 'bg-slate-900/40')} />
        <RadixDialog.Content
          aria-describedby={undefined}
          aria-modal
          data-testid="command-bar"
          data-anchored={box ? '' : undefined}
          onOpenAutoFocus={(e) => {
            // The field opens focused with its text selected.
            e.preventDefault();
            input.current?.focus();
            input.current?.select();
          }}
          onEscapeKeyDown={(e) => {
            e.preventDefault();
            onClose();
          }}
          onKeyDown={onKeyDown}
          style={box ? { left: box.left, top: box.top, width: box.width } : undefined}
          className={clsx(
            'fixed z-50 flex max-h-[70vh] flex-col overflow-hidden rounded-2xl border border-line bg-panel shadow-2xl',
            !box && 'left-1/2 top-[12vh] w-[calc(100vw-2rem)] max-w-xl -translate-x-1/2',
          )}
        >
          <RadixDialog.Title className="sr-only">Barra de comandos</RadixDialog.Title>
          <div className="flex items-center gap-2 border-b border-line px-4 py-3">
            <Search aria-hidden className="h-4 w-4 shrink-0 text-muted" />
            <input
              ref={input}
              value={text}
              onChange={(e) => changeText(e.target.value)}
              placeholder="Busca tareas, proyectos, clientes, briefs… o crea con / @ #"
              aria-label="Buscar o crear"
              role="combobox"
              aria-expanded
              aria-controls={listId}
              aria-autocomplete="list"
              aria-activedescendant={rows.length > 0 ? optionId(highlight) : undefined}
              className="min-w-0 flex-1 bg-transparent text-sm text-ink outline-none placeholder:text-muted"
            />
            <kbd className="rounded-md border border-line px-1.5 py-0.5 text-[11px] text-muted">esc</kbd>
          </div>
          <div
            id={listId}
            role="listbox"
            aria-label="Resultados"
            className="min-h-0 flex-1 overflow-y-auto p-2"
          >
            {sections.map((section, k) => (
              <div key={section.title} role="group" aria-label={section.title} className="mb-1">
                <div className="px-2 pb-1 pt-2 text-[11px] font-semibold uppercase tracking-wide text-muted">
                  {section.title}
                </div>
                {section.rows.map((row, r) => {
                  const i = firstIndex[k] + r;
                  return (
                    <div
                      key={row.key}
                      id={optionId(i)}
                      role="option"
                      aria-selected={i === highlight}
                      data-testid="command-row"
                      onPointerMove={() => i !== highlight && setHighlight(i)}
                      onPointerDown={(e) => e.preventDefault()}
                      onClick={() => activate(row)}
                      className={clsx(
                        'flex cursor-pointer items-center gap-3 rounded-xl px-2 py-2',
                        i === highlight && 'bg-surface',
                      )}
                    >
                      <span
                        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg bg-surface text-muted [&>svg]:h-4 [&>svg]:w-4"
                        style={row.color ? { color: row.color } : undefined}
                      >
                        {ICONS[row.icon]}
                      </span>
                      <span className="min-w-0 flex-1">
                        <span data-testid="row-label" className="block truncate text-sm text-ink">
                          {row.label}
                        </span>
                        {row.subtitle && (
                          <span className="block truncate text-xs text-muted">{row.subtitle}</span>
                        )}
                      </span>
                      {row.hint && (
                        <kbd className="shrink-0 rounded-md border border-line px-1.5 py-0.5 text-[11px] text-muted">
                          {row.hint}
                        </kbd>
                      )}
                    </div>
                  );
                })}
              </div>
            ))}
            {text.trim() === '' && <p className="px-2 pb-2 pt-1 text-xs text-muted">{EXAMPLE_LINE}</p>}
            {rows.length === 0 && (
              <p className="px-2 py-6 text-center text-sm text-muted">{`Sin resultados para «${text}»`}</p>
            )}
          </div>
          <footer className="flex items-center gap-4 border-t border-line px-4 py-2 text-[11px] text-muted">
            <span className="flex items-center gap-1">
              <CalendarDays aria-hidden className="h-3 w-3" />
              fechas naturales
            </span>
            <span className="flex items-center gap-1">
              <AtSign aria-hidden className="h-3 w-3" />
              asignar
            </span>
            <span className="ml-auto">↑↓ moverse · ↵ abrir</span>
          </footer>
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export default CommandBar;
