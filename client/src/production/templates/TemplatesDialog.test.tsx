import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { Backend } from '../../core/backend/client';
import { ToastProvider } from '../../core/toast/ToastProvider';
import { TemplatesDialog } from './TemplatesDialog';
import type { TemplateLike } from './TemplateCard';

// Records the writes; every write succeeds with one row.
function recordingBackend() {
  const writes: { table: string; op: string; values?: unknown; id?: unknown }[] = [];
  const from = (table: string) => {
    const chain = (op: string, values?: unknown) => {
      const write: (typeof writes)[number] = { table, op, values };
      writes.push(write);
      const builder = {
        eq: (_col: string, id: unknown) => {
          write.id = id;
          return builder;
        },
        select: () => Promise.resolve({ data: [{ id: 'x' }], error: null }),
      };
      return builder;
    };
    return {
      update: (values: unknown) => chain('update', values),
      insert: (values: unknown) => chain('insert', values),
      delete: () => chain('delete'),
    };
  };
  return { client: { from } as unknown as Backend, writes };
}

const templates: TemplateLike[] = [
  {
    id: 't1',
    name: 'Brief antiguo',
    content: { sections: [{ title: 'Objetivo', placeholder: 'Qué buscamos' }, { title: 'Público' }] },
  },
  { id: 't2', name: 'Solo imagen', content: { body: '<p><img src="https://x.test/a.png"></p>' } },
];

function show(canManage: boolean) {
  const backend = recordingBackend();
  const onChanged = vi.fn();
  render(
    <ToastProvider>
      <TemplatesDialog
        companyId="c1"
        canManage={canManage}
        templates={templates}
        onChanged={onChanged}
        onClose={() => {}}
        client={backend.client}
      />
    </ToastProvider>,
  );
  return { ...backend, onChanged };
}

const card = (name: string) =>
  screen.getAllByTestId('template-card').find((c) => within(c).queryByText(name, { exact: true }))!;

describe('templates dialog', () => {
  it('opens the older section form as headings and paragraphs and saves it back as body', async () => {
    const { writes, onChanged } = show(true);
    fireEvent.click(within(card('Brief antiguo')).getByRole('button', { name: 'Editar plantilla' }));
    const dialog = await screen.findByRole('dialog', { name: 'Editar plantilla' });
    const text = await within(dialog).findByLabelText('Contenido', { selector: '[contenteditable]' });
    expect(text.querySelector('h2')?.textContent).toBe('Objetivo');
    expect(text.querySelector('p')?.textContent).toBe('Qué buscamos');

    fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar cambios' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(writes).toEqual([
      {
        table: 'brief_templates',
        op: 'update',
        id: 't1',
        values: {
          name: 'Brief antiguo',
          content: { body: '<h2>Objetivo</h2><p>Qué buscamos</p><h2>Público</h2><p></p>' },
        },
      },
    ]);
    await screen.findByRole('dialog', { name: 'Plantillas de brief' });
  });

  it('refuses a blank name and an image-only text without writing', async () => {
    const { writes } = show(true);
    fireEvent.click(screen.getByRole('button', { name: 'Nueva plantilla' }));
    const fresh = await screen.findByRole('dialog', { name: 'Nueva plantilla' });
    expect(within(fresh).getByLabelText('Nombre de la plantilla *')).toHaveFocus();
    fireEvent.click(within(fresh).getByRole('button', { name: 'Crear plantilla' }));
    expect(within(fresh).getByRole('alert')).toHaveTextContent('Pon un nombre a la plantilla.');
    fireEvent.click(within(fresh).getByRole('button', { name: 'Cancelar' }));

    fireEvent.click(card('Solo imagen'));
    const edit = await screen.findByRole('dialog', { name: 'Editar plantilla' });
    fireEvent.click(within(edit).getByRole('button', { name: 'Guardar cambios' }));
    expect(within(edit).getByRole('alert')).toHaveTextContent('La plantilla no puede estar vacía.');
    expect(writes).toEqual([]);
  });

  it('asks before deleting and deletes on confirmation', async () => {
    const { writes, onChanged } = show(true);
    fireEvent.click(within(card('Solo imagen')).getByRole('button', { name: 'Eliminar plantilla' }));
    const ask = screen.getByRole('alertdialog', { name: '¿Eliminar la plantilla "Solo imagen"?' });
    fireEvent.click(within(ask).getByRole('button', { name: 'Cancelar' }));
    expect(writes).toEqual([]);

    fireEvent.click(within(card('Solo imagen')).getByRole('button', { name: 'Eliminar plantilla' }));
    fireEvent.click(screen.getByRole('button', { name: 'Eliminar' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(writes).toEqual([{ table: 'brief_templates', op: 'delete', id: 't2', values: undefined }]);
  });

  it('shows members the cards but nothing to open, create or delete', () => {
    show(false);
    expect(screen.getAllByTestId('template-card')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: 'Nueva plantilla' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Editar plantilla' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Eliminar plantilla' })).toBeNull();
    fireEvent.click(card('Brief antiguo'));
    expect(screen.getByRole('dialog', { name: 'Plantillas de brief' })).toBeInTheDocument();
    // "2 preguntas" and the chips of the older form.
    expect(within(card('Brief antiguo')).getByText('2 preguntas')).toBeInTheDocument();
    expect(
      within(card('Brief antiguo'))
        .getAllByTestId('question-chip')
        .map((c) => c.textContent),
    ).toEqual(['Objetivo', 'Público']);
  });
});
