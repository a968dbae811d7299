import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as RadixDialog from '@radix-ui/react-dialog';
import { Check, Plus, X } from 'lucide-react';
import clsx from 'clsx';
import { useQuery } from '@tanstack/react-query';
import { backend } from '../../core/backend/client';
import { useActingUser } from '../../core/session/acting';
import { useSession } from '../../core/session/SessionProvider';
import { Avatar, buttonClass, FloatingButton, useConfirm } from '../../ui';
import type { MemberProfile } from '../../core/members/api';
import { cacheKeys } from '../../core/cache/keys';
import { readClientChoices } from '../records';
import { deleteTaskById, saveTask } from './api';
import { chooseProject, savePlan, workingCopyOf, type EditedTask, type WorkingCopy } from './workingCopy';
import { DateRangePicker } from './DateRangePicker';
import { LabelsField } from './LabelsField';
import { LabelsManager } from './LabelsManager';
import { SubtaskList } from './SubtaskList';
import { DescriptionField } from './DescriptionField';
import { AttachmentsPanel } from './AttachmentsPanel';
import { CommentThread } from './CommentThread';
import { mentionCandidates } from './thread';
import { useAttachments } from './useAttachments';
import type { Attachment } from './AttachmentsPanel';
import type { LabelDefinitionRow } from './api';

export interface EditorProject {
  id: string;
  name: string;
  clientId: string | null;
  clientName: string | null;
}

export interface TaskEditorProps {
  task: EditedTask;
  members: MemberProfile[];
  assigneeIds: string[];
  labels: LabelDefinitionRow[];
  projects: EditorProject[];
  /** Reads the label definitions again (after one is created or changed). */
  reloadLabels: () => unknown;
  /** Closing without saving; `wrote` tells whether subtasks, labels or attachments were written. */
  onClose: (wrote: boolean) => void;
  /** After a save or a delete. */
  onSaved: () => void;
  /** The workspace; defaults to the active one. */
  companyId?: string | null;
}

export const SAVE_FAILED = 'No se pudo guardar la tarea.';
export const DELETE_FAILED = 'No se pudo eliminar la tarea.';

// A list or picker of the editor is drawn in a portal; while one is open, Escape is its.
const innerPanelOpen = () => document.querySelector('[data-floating-ui-portal] > *') !== null;
const inFloatingPanel = (target: EventTarget | null) =>
  target instanceof Element && target.closest('[data-floating-ui-portal], [role="alertdialog"]') !== null;

// The image viewer draws its own full-window layer, which closes on Escape by itself.
const otherModalOpen = (own: HTMLElement | null) =>
  [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')].some((d) => d !== own && !own?.contains(d));

const label = 'text-xs font-semibold uppercase tracking-wide text-muted';
const select = 'w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink';

/** The task editor dialog: a working copy written by "Guardar" (or a click on the backdrop). */
export function TaskEditor(props: TaskEditorProps) {
  const { task, members, projects, onClose, onSaved } = props;
  const { activeCompanyId } = useSession();
  const companyId = props.companyId === undefined ? activeCompanyId : props.companyId;
  const { userId } = useActingUser();
  const [opening] = useState(() => workingCopyOf(task, props.assigneeIds));
  const [copy, setCopy] = useState<WorkingCopy>(opening);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [managing, setManaging] = useState(false);
  const wrote = useRef(false);
  const { dialog, ask } = useConfirm();
  const content = useRef<HTMLDivElement>(null);
  const latest = useRef(copy);
  latest.current = copy;

  const markWritten = useCallback(() => {
    wrote.current = true;
  }, []);
  const attachments = useAttachments(task.id, copy.projectId, companyId, markWritten);
  // The thread and the attachments (long lists) are drawn a frame after the dialog, so the
  // dialog shows at once.
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setSettled(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  const clients = useQuery({
    queryKey: cacheKeys.clientChoices(companyId ?? undefined),
    queryFn: () => readClientChoices(backend(), companyId!),
    enabled: !!companyId,
  });

  // Stable handlers, so that typing in one field does not redraw the long lists.
  const update = useCallback((change: Partial<WorkingCopy>) => setCopy((c) => ({ ...c, ...change })), []);
  const onCover = useCallback((cover: string | null) => update({ cover }), [update]);
  const onComment = useCallback(
    (file: Attachment) =>
      setCopy((c) => ({ ...c, description: c.description + fileLinkParagraph(file.public_url ?? file.url, file.file_name) })),
    [],
  );
  const blank = copy.title.trim() === '';

  const save = async () => {
    if (blank || saving) return;
    setSaving(true);
    setError(null);
    const failed = await saveTask(backend(), companyId ?? '', task.id, savePlan(opening, latest.current, new Date()));
    setSaving(false);
    if (failed) {
      setError(SAVE_FAILED);
      return;
    }
    onSaved();
  };
  const discard = () => onClose(wrote.current);
  const backdrop = () => (blank ? discard() : void save());

  const remove = async () => {
    if (!(await ask('¿Eliminar esta tarea?'))) return;
    const failed = await deleteTaskById(backend(), task.id);
    if (failed) {
      setError(DELETE_FAILED);
      return;
    }
    onSaved();
  };

  const chosenClient = clients.data?.find((c) => c.id === copy.clientId) ?? null;
  const projectClientName = projects.find((p) => p.clientId === copy.clientId)?.clientName ?? null;
  const author = useMemo(
    () => ({
      kind: 'team' as const,
      id: userId,
      name: members.find((m) => m.id === userId)?.full_name?.trim() || 'Equipo',
    }),
    [members, userId],
  );
  const clientName = chosenClient?.name ?? projectClientName;
  const candidates = useMemo(
    () => mentionCandidates(members, { id: copy.clientId, name: clientName }),
    [members, copy.clientId, clientName],
  );

  return (
    <RadixDialog.Root modal={false} open onOpenChange={(open) => !open && discard()}>
      <RadixDialog.Portal>
        <div aria-hidden data-testid="task-editor-backdrop" className="fixed inset-0 z-40 bg-slate-900/40" onClick={backdrop} />
        <RadixDialog.Content
          ref={content}
          aria-describedby={undefined}
          aria-modal
          onInteractOutside={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => e.preventDefault()}
          onEscapeKeyDown={(e) => {
            e.preventDefault();
            // An open list or picker, or a field that uses Escape itself, takes it first.
            if (innerPanelOpen() || inFloatingPanel(document.activeElement)) return;
            if (document.activeElement?.closest('[data-own-escape]')) return;
            if (otherModalOpen(content.current)) return;
            backdrop();
          }}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[92vh] w-[calc(100vw-2rem)] max-w-3xl -translate-x-1/2 -translate-y-1/2 flex-col rounded-2xl border border-line bg-panel text-ink shadow-2xl"
        >
          <header className="flex items-start gap-3 border-b border-line px-6 py-4">
            <button
              type="button"
              role="checkbox"
              aria-checked={copy.completed}
              aria-label="Completada"
              onClick={() => update({ completed: !copy.completed })}
              className={clsx(
                'mt-1 flex h-6 w-6 shrink-0 items-center justify-center rounded-full border-2',
                copy.completed ? 'border-[#22c55e] bg-[#22c55e] text-white' : 'border-line text-transparent hover:border-[#22c55e]',
              )}
            >
              <Check aria-hidden className="h-4 w-4" />
            </button>
            <RadixDialog.Title asChild>
              <input
                value={copy.title}
                onChange={(e) => update({ title: e.target.value })}
                placeholder="Título de la tarea"
                aria-label="Título de la tarea"
                className={clsx(
                  'min-w-0 flex-1 bg-transparent text-lg font-semibold outline-none placeholder:text-muted',
                  copy.completed && 'text-muted line-through',
                )}
              />
            </RadixDialog.Title>
            <button type="button" aria-label="Cerrar" onClick={discard} className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink">
              <X aria-hidden className="h-4 w-4" />
            </button>
          </header>

          <div className="min-h-0 flex-1 space-y-5 overflow-auto px-6 py-5">
            <div className="grid gap-4 sm:grid-cols-2">
              <Field title="Cliente">
                <select
                  aria-label="Cliente"
                  className={select}
                  value={copy.clientId ?? ''}
                  onChange={(e) => update({ clientId: e.target.value || null })}
                >
                  <option value="">Sin cliente</option>
                  {(clients.data ?? []).map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </Field>
              <Field title="Proyecto">
                <select
                  aria-label="Proyecto"
                  className={select}
                  value={copy.projectId ?? ''}
                  onChange={(e) => setCopy((c) => chooseProject(c, e.target.value || null, projects))}
                >
                  <option value="">Sin proyecto</option>
                  {projects.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
                </select>
              </Field>
              <Field title="Asignado a">
                <Assignees members={members} chosen={copy.assigneeIds} onChange={(assigneeIds) => update({ assigneeIds })} />
              </Field>
              <Field title="Fechas">
                <DateRangePicker value={copy.dates} onChange={(dates) => update({ dates })} />
              </Field>
            </div>

            <Field title="Etiquetas">
              <LabelsField
                companyId={companyId}
                definitions={props.labels}
                labels={copy.labels}
                onChange={(labels) => update({ labels })}
                reloadLabels={props.reloadLabels}
                onWritten={markWritten}
                onManage={() => setManaging(true)}
              />
            </Field>

            <SubtaskList taskId={task.id} companyId={companyId} onWritten={markWritten} />

            <Field title="Descripción">
              <DescriptionField
                value={copy.description}
                onChange={(description) => update({ description })}
                uploadImage={companyId ? attachments.descriptionImage : undefined}
              />
            </Field>

            {companyId && settled && (
              <>
                <AttachmentsPanel
                  stored={attachments.stored}
                  uploaded={attachments.uploaded}
                  uploading={attachments.uploading}
                  companyId={companyId}
                  cover={copy.cover}
                  onCover={onCover}
                  onComment={onComment}
                  onUpload={attachments.upload}
                  onRemoved={attachments.drop}
                  onRenamed={attachments.rename}
                />
                <CommentThread
                  taskId={task.id}
                  companyId={companyId}
                  author={author}
                  mentionCandidates={candidates}
                />
              </>
            )}
          </div>

          <footer className="flex flex-wrap items-center gap-3 border-t border-line px-6 py-4">
            <button type="button" className="text-sm font-medium text-red-600 dark:text-red-400 hover:underline" onClick={() => void remove()}>
              Eliminar
            </button>
            {error && (
              <p role="alert" className="text-sm text-red-600 dark:text-red-400">
                {error}
              </p>
            )}
            <span className="flex-1" />
            <button type="button" className={buttonClass.secondary} onClick={discard}>
              Cancelar
            </button>
            <button type="button" className={buttonClass.primary} disabled={saving} onClick={() => void save()}>
              {saving ? 'Guardando…' : 'Guardar'}
            </button>
          </footer>
          {dialog}
          {managing && (
            <LabelsManager
              companyId={companyId}
              definitions={props.labels}
              reload={props.reloadLabels}
              onClose={() => setManaging(false)}
            />
          )}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

const escapeHtml = (s: string) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** "Comentar" on an attachment: a paragraph linking to the file by its name. */
export const fileLinkParagraph = (url: string, name: string) =>
  `<p><a href="${escapeHtml(url)}">${escapeHtml(name)}</a></p>`;

function Field({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-1.5">
      <h3 className={label}>{title}</h3>
      {children}
    </section>
  );
}

function Assignees({
  members,
  chosen,
  onChange,
}: {
  members: MemberProfile[];
  chosen: string[];
  onChange: (ids: string[]) => void;
}) {
  const byId = new Map(members.map((m) => [m.id, m]));
  const free = members.filter((m) => !chosen.includes(m.id));
  return (
    <div className="flex flex-wrap items-center gap-1.5">
      {chosen.map((id) => {
        const m = byId.get(id) ?? { id, full_name: null, avatar_url: null };
        const name = m.full_name?.trim() || 'Usuario';
        return (
          <span key={id} className="inline-flex items-center gap-1.5 rounded-full border border-line py-0.5 pl-0.5 pr-2 text-xs">
            <Avatar member={m} size={20} />
            {name}
            <button
              type="button"
              aria-label={`Quitar a ${name}`}
              onClick={() => onChange(chosen.filter((x) => x !== id))}
              className="text-muted hover:text-ink"
            >
              <X aria-hidden className="h-3 w-3" />
            </button>
          </span>
        );
      })}
      <FloatingButton
        label="Asignar"
        placement="bottom-start"
        className="flex h-7 w-7 items-center justify-center rounded-full border border-dashed border-line text-muted hover:text-ink"
        button={<Plus aria-hidden className="h-3.5 w-3.5" />}
      >
        {(close) =>
          free.length === 0 ? (
            <p className="px-2 py-1.5 text-sm text-muted">Todos asignados</p>
          ) : (
            <ul>
              {free.map((m) => (
                <li key={m.id}>
                  <button
                    type="button"
                    onClick={() => {
                      onChange([...chosen, m.id]);
                      close();
                    }}
                    className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-surface"
                  >
                    <Avatar member={m} size={20} />
                    {m.full_name?.trim() || 'Usuario'}
                  </button>
                </li>
              ))}
            </ul>
          )
        }
      </FloatingButton>
    </div>
  );
}

