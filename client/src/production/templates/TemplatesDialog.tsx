import { useState } from 'react';
import { ArrowLeft, FileText, Plus } from 'lucide-react';
import { backend, type Backend } from '../../core/backend/client';
import { useToast } from '../../core/toast/ToastProvider';
import { EmptyState, Dialog, buttonClass } from '../../ui';
import { RichTextEditor, type ImageUploader } from '../../richtext';
import { briefHtml } from '../records';
import { TemplateCard, type TemplateLike } from './TemplateCard';
import { templateError } from './templateForm';
import { deleteTemplate, saveTemplate } from './api';

export const TEMPLATE_PLACEHOLDER = 'Escribe el brief de la plantilla…  (escribe / para comandos)';

type Mode = { kind: 'list' } | { kind: 'editor'; template: TemplateLike | null };

/** The workspace's brief templates: managers create, edit and delete them; others only see them. */
export function TemplatesDialog({
  companyId,
  canManage,
  templates,
  onChanged,
  onClose,
  uploadImage,
  client = backend(),
}: {
  companyId: string;
  canManage: boolean;
  templates: TemplateLike[];
  onChanged: () => void;
  onClose: () => void;
  uploadImage?: ImageUploader;
  client?: Backend;
}) {
  const [mode, setMode] = useState<Mode>({ kind: 'list' });
  const [deleting, setDeleting] = useState<TemplateLike | null>(null);
  const open = (template: TemplateLike | null) => setMode({ kind: 'editor', template });
  const toList = () => setMode({ kind: 'list' });

  if (mode.kind === 'editor') {
    return (
      <TemplateEditor
        key={mode.template?.id ?? 'new'}
        companyId={companyId}
        template={mode.template}
        client={client}
        uploadImage={uploadImage}
        onBack={toList}
        onClose={onClose}
        onSaved={() => {
          toList();
          onChanged();
        }}
      />
    );
  }

  return (
    <Dialog
      open
      wide
      onClose={onClose}
      title="Plantillas de brief"
      footer={
        canManage && (
          <button type="button" className={buttonClass.primary} onClick={() => open(null)}>
            <Plus aria-hidden className="h-4 w-4" />
            Nueva plantilla
          </button>
        )
      }
    >
      {templates.length === 0 ? (
        <EmptyState
          compact
          icon={<FileText aria-hidden />}
          title="Aún no hay plantillas"
          description="Crea una plantilla de brief para reutilizarla en tus proyectos."
        />
      ) : (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2" data-testid="template-cards">
          {templates.map((t) => (
            <TemplateCard
              key={t.id}
              template={t}
              onClick={canManage ? () => open(t) : undefined}
              onEdit={canManage ? () => open(t) : undefined}
              onDelete={canManage ? () => setDeleting(t) : undefined}
            />
          ))}
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          template={deleting}
          client={client}
          onDone={(deleted) => {
            setDeleting(null);
            if (deleted) onChanged();
          }}
        />
      )}
    </Dialog>
  );
}

function ConfirmDelete({
  template,
  client,
  onDone,
}: {
  template: TemplateLike;
  client: Backend;
  onDone: (deleted: boolean) => void;
}) {
  const { toast } = useToast();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    const failed = await deleteTemplate(client, template.id);
    setBusy(false);
    if (failed) toast(failed.message ?? 'No se pudo eliminar la plantilla.', 'error');
    onDone(!failed);
  };
  // Drawn inside the dialog: a second layer outside it would count as a press outside and close it.
  return (
    <div className="absolute inset-0 z-10 flex items-center justify-center rounded-2xl bg-slate-900/30 p-6">
      <div
        role="alertdialog"
        aria-modal
        aria-labelledby="template-delete-question"
        className="w-full max-w-md rounded-2xl border border-line bg-panel p-6 shadow-2xl"
      >
        <p id="template-delete-question" className="text-base font-semibold text-ink">
          ¿Eliminar la plantilla "{template.name}"?
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            type="button"
            className={buttonClass.secondary}
            disabled={busy}
            onClick={() => onDone(false)}
          >
            Cancelar
          </button>
          <button
            type="button"
            autoFocus
            className={buttonClass.danger}
            disabled={busy}
            onClick={() => void confirm()}
          >
            Eliminar
          </button>
        </div>
      </div>
    </div>
  );
}

function TemplateEditor({
  companyId,
  template,
  client,
  uploadImage,
  onBack,
  onClose,
  onSaved,
}: {
  companyId: string;
  template: TemplateLike | null;
  client: Backend;
  uploadImage?: ImageUploader;
  onBack: () => void;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [name, setName] = useState(template?.name ?? '');
  // The older section form opens as headings and paragraphs and is saved back as `body`.
  const [html, setHtml] = useState(() => briefHtml(template?.content));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const refused = templateError({ name, html });
    setError(refused);
    if (refused) return;
    setSaving(true);
    const failed = await saveTemplate(client, companyId, template?.id ?? null, { name, html });
    setSaving(false);
    if (failed) setError(failed.message ?? 'No se pudo guardar la plantilla.');
    else onSaved();
  };

  return (
    <Dialog
      open
      wide
      onClose={onClose}
      title={template ? 'Editar plantilla' : 'Nueva plantilla'}
      headerActions={
        <button
          type="button"
          aria-label="Volver"
          title="Volver"
          className="order-first rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
          onClick={onBack}
        >
          <ArrowLeft aria-hidden className="h-4 w-4" />
        </button>
      }
      footer={
        <>
          {error && (
            <p role="alert" className="mr-auto text-sm text-danger">
              {error}
            </p>
          )}
          <div className="ml-auto flex gap-3">
            <button type="button" className={buttonClass.secondary} onClick={onBack}>
              Cancelar
            </button>
            <button
              type="button"
              className={buttonClass.primary}
              disabled={saving}
              onClick={() => void save()}
            >
              {saving ? 'Guardando…' : template ? 'Guardar cambios' : 'Crear plantilla'}
            </button>
          </div>
        </>
      }
    >
      <div className="flex flex-col gap-5">
        <label className="flex flex-col gap-1.5 text-sm font-medium text-ink">
          Nombre de la plantilla *
          <input
            autoFocus
            value={name}
            onChange={(e) => {
              setName(e.target.value);
              setError(null);
            }}
            placeholder="Ej: Brief de branding"
            className="rounded-xl border border-line bg-panel px-3 py-2 text-sm font-normal outline-none focus:border-brand"
          />
        </label>
        <div className="flex flex-col gap-1.5">
          <span className="text-sm font-medium text-ink">Contenido</span>
          <p className="text-xs text-muted">
            Redáctala tipo blog con encabezados (H1, H2, H3), preguntas, comentarios y sugerencias. Puedes
            subir imágenes.
          </p>
          <RichTextEditor
            value={html}
            onChange={(next) => {
              setHtml(next);
              setError(null);
            }}
            placeholder={TEMPLATE_PLACEHOLDER}
            uploadImage={uploadImage}
            label="Contenido"
          />
        </div>
      </div>
    </Dialog>
  );
}
