import { afterEach, describe, expect, it, vi } from 'vitest';
import { Editor } from '@tiptap/core';
import type { SuggestionProps } from '@tiptap/suggestion';
import { MentionNode, textKit } from './model';
import { mentionMatches, type MentionCandidate } from './mentions';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

const candidates: MentionCandidate[] = [
  { id: 'u1', label: 'Ana Ruiz', kind: 'team' },
  { id: 'c1', label: 'Acme', kind: 'client' },
];

// An editor whose "@" list is read back instead of drawn.
function withMentions() {
  const shown: { current: SuggestionProps<MentionCandidate> | null } = { current: null };
  editor = new Editor({
    extensions: [
      textKit(),
      MentionNode.configure({
        suggestion: {
          items: ({ query }) => mentionMatches(candidates, query),
          render: () => ({
            onStart: (props) => (shown.current = props),
            onUpdate: (props) => (shown.current = props),
            onExit: () => (shown.current = null),
          }),
        },
      }),
    ],
    content: '<p></p>',
    // In the page: choosing a mention moves the browser's selection, which must exist.
    element: document.body.appendChild(document.createElement('div')),
  });
  window.getSelection()?.selectAllChildren(editor.view.dom);
  return { editor, shown };
}

describe('mentions', () => {
  it('lists matching candidates after "@" and inserts the chosen one with one blank', async () => {
    const { editor: e, shown } = withMentions();
    e.commands.insertContent('Hola @ac');
    await vi.waitFor(() => expect(shown.current?.items.map((c) => c.id)).toEqual(['c1']));
    shown.current!.command({ id: 'c1', label: 'Acme', kind: 'client' } as never);
    expect(e.getHTML()).toBe(
      '<p>Hola <span class="mention" data-type="mention" data-id="c1" data-label="Acme" data-mention-suggestion-char="@" data-kind="client">@Acme</span> </p>',
    );
  });

  it('opens no list for "@" inside a word', async () => {
    const { editor: e, shown } = withMentions();
    e.commands.insertContent('correo@ac');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(shown.current).toBeNull();
  });

  it('offers an empty list for a query nobody matches', async () => {
    const { editor: e, shown } = withMentions();
    e.commands.insertContent('@zz');
    await vi.waitFor(() => expect(shown.current?.items).toEqual([]));
  });
});
