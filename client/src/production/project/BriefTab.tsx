import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { FilePlus2, LayoutTemplate, Save } from 'lucide-react';
import { EmptyState, Dialog, buttonClass } from '../../ui';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { ClickToEdit, richTextIsEmpty } from '../../richtext';
import { briefImageUploader } from '../../files';
import { briefHtml } from '../records';
import type { BriefTemplateSummary } from '../records';
import { TemplateCard } from '../templates';
import { briefWithTemplate } from './projectPage';
import type { ProjectChange } from './save';

const BRIEF_PLACEHOLDER =
  'Redacta el brief del proyecto: preguntas, comentarios y sugerencias. Usa los encabezados (H1, H2, H3) para darle estructura tipo blog, o aplica una plantilla.';

export function BriefTab({
  projectId,
  companyId,
  brief,
  templates,
  isManager,
  save,
  client = backend(),
}: {
  projectId: string;
  companyId: string;
  brief: unknown;
  templates: readonly BriefTemplateSummary[];
  isManager: boolean;
  save: (change: ProjectChange) => Promise<boolean>;
  client?: Backend;
}) {
  const queryClient = useQueryClient();
  const [choosing, setChoosing] = useState(false);
  const html = briefHtml(brief);
  const hasText = !richTextIsEmpty(html);

  const apply = async (template: BriefTemplateSummary) => {
    const next = briefWithTemplate(html, briefHtml(template.content));
    if (next === null) return;
    setChoosing(false);
    await save({ brief: { body: next } });
  };

  const saveAsTemplate = async () => {
    const answer = window.prompt('Nombre de la plantilla:');
    const name = answer?.trim();
    if (!name) return;
    if (!hasText) {
      window.alert('El brief está vacío.');
      return;
    }
    const { error } = await client
      .from('brief_templates')
      .insert({ company_id: companyId, name, content: { body: html } });
    if (error) {
      window.alert(error.message || 'No se pudo guardar la plantilla.');
      return;
    }
    await queryClient.invalidateQueries({ queryKey: cacheKeys.proyectoDetalle(projectId) });
  };

  return (
    <div className="flex flex-col gap-4">
      {isManager && (
        <div className="flex flex-wrap justify-end gap-2">
          <button type="button" className={buttonClass.secondary} onClick={() => setChoosing(true)}>
            <LayoutTemplate aria-hidden className="h-4 w-4" />
            Aplicar plantilla
          </button>
          {hasText && (
            <button type="button" className={buttonClass.secondary} onClick={() => void saveAsTemplate()}>
              <Save aria-hidden className="h-4 w-4" />
              Guardar como plantilla
            </button>
          )}
        </div>
      )}
      <section className="rounded-2xl border border-line bg-panel p-2" data-testid="project-brief">
        <ClickToEdit
          value={html}
          readOnly={!isManager}
          placeholder={BRIEF_PLACEHOLDER}
          onSave={(body) => void save({ brief: { body } })}
          uploadImage={briefImageUploader(companyId, projectId)}
        />
      </section>
      <Dialog
        open={choosing}
        onClose={() => setChoosing(false)}
        title="Aplicar una plantilla"
        subtitle="Se agrega al final del brief, sin borrar lo que ya escribiste."
        wide
      >
        {templates.length === 0 ? (
          <EmptyState
            compact
            icon={<FilePlus2 aria-hidden />}
            title="No hay plantillas todavía"
            description="Crea plantillas desde la página de Proyectos."
          />
        ) : (
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
            {templates.map((t) => (
              <TemplateCard key={t.id} template={t} actionLabel="Aplicar" onClick={() => void apply(t)} />
            ))}
          </div>
        )}
      </Dialog>
    </div>
  );
}
