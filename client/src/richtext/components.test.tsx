import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { RichTextEditor } from './RichTextEditor';
import { ClickToEdit } from './ClickToEdit';
import { RichTextDisplay } from './RichTextDisplay';

// The test DOM lays nothing out; the editor scrolls its selection into view and asks ranges
// where they are.
if (!Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

const TOOLBAR = [
  'Negrita ⌘B',
  'Cursiva ⌘I',
  'Tachado ⌘⇧S',
  'Código ⌘⇧M',
  'Título 1',
  'Título 2',
  'Título 3',
  'Lista ⌘⇧8',
  'Lista numerada ⌘⇧7',
  'Cita ⌘⇧9',
  'Bloque de código',
  'Divisor ⌘⇧-',
  'Enlace ⌘K',
];

const text = () => document.querySelector<HTMLElement>('[contenteditable]')!;

describe('standard editor', () => {
  it('shows the toolbar in order and takes a new host value without a change notice', async () => {
    const onChange = vi.fn();
    const { rerender } = render(<RichTextEditor value="<p>uno</p>" onChange={onChange} />);
    const toolbar = await screen.findByRole('toolbar', { name: 'Formato' });
    expect([...toolbar.querySelectorAll('button')].map((b) => b.title)).toEqual(TOOLBAR);
    expect(text().innerHTML).toContain('uno');

    rerender(<RichTextEditor value="<h2>dos</h2>" onChange={onChange} />);
    await waitFor(() => expect(text().querySelector('h2')?.textContent).toBe('dos'));
    expect(onChange).not.toHaveBeenCalled();

    fireEvent.mouseDown(screen.getByTitle('Título 1'));
    fireEvent.click(screen.getByTitle('Título 1'));
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(onChange.mock.lastCall?.[0]).toMatch(/^<h1>dos<\/h1>/);
  });

  it('shows the placeholder of an empty document', async () => {
    render(<RichTextEditor value="" onChange={() => {}} />);
    await waitFor(() =>
      expect(text().querySelector('p')?.getAttribute('data-placeholder')).toBe(
        'Escribe una descripción…  (escribe / para comandos)',
      ),
    );
  });
});

describe('click-to-edit field', () => {
  it('edits on click and saves when the focus leaves', async () => {
    const onSave = vi.fn();
    render(
      <>
        <ClickToEdit value="<p>Alcance</p>" onSave={onSave} />
        <button type="button">fuera</button>
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Alcance' }));
    // The editor takes the focus when it opens.
    await waitFor(() => expect(text()).toHaveFocus());
    const outside = screen.getByRole('button', { name: 'fuera' });
    act(() => {
      outside.focus();
      fireEvent.focusOut(text(), { relatedTarget: outside });
    });
    await waitFor(() => expect(onSave).toHaveBeenCalledWith('<p>Alcance</p>'));
    expect(document.querySelector('[contenteditable]')).toBeNull();
  });

  it('read-only shows the text or the placeholder and never edits', () => {
    render(<ClickToEdit value="<p></p>" onSave={() => {}} readOnly />);
    fireEvent.click(screen.getByText('Escribe aquí…'));
    expect(document.querySelector('[contenteditable]')).toBeNull();
  });
});

describe('rich text display', () => {
  it('shows sanitised HTML only', () => {
    const { container } = render(
      <RichTextDisplay
        html={'<p onclick="x()">a<img src="x" onerror="alert(1)"><script>alert(1)</script></p>'}
      />,
    );
    expect(container.innerHTML).toBe('<div class="vm-richtext"><p>a<img src="x"></p></div>');
  });
});
