import { useCallback } from 'react';
import { useEditorState, type Editor } from '@tiptap/react';
import { NodeSelection } from '@tiptap/pm/state';
import { FloatingAt } from './FloatingAt';
import { LinkButton, MarkButtons, Separator, ToolButton } from './Toolbar';
import { runLinkCommand, showLinkAsBlock, showLinkAsTitle, showLinkAsUrl } from './commands';

const panel = 'flex items-center gap-0.5 rounded-lg border border-line bg-panel p-1 shadow-lg';

/** Over a non-empty selection (not a link block): marks and links, or display choices inside a link. */
export function BubbleMenu({ editor }: { editor: Editor }) {
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => {
      const { selection } = e.state;
      const open =
        e.isFocused &&
        !selection.empty &&
        !(selection instanceof NodeSelection && selection.node.type.name === 'linkBlock');
      return { open, inLink: open && e.isActive('link'), from: selection.from, to: selection.to };
    },
  });
  const { from, to } = state;
  const rect = useCallback(() => {
    if (editor.isDestroyed) return null;
    const start = editor.view.coordsAtPos(from);
    const end = editor.view.coordsAtPos(to);
    const left = Math.min(start.left, end.left);
    return new DOMRect(
      left,
      start.top,
      Math.max(Math.abs(end.right - start.left), 1),
      end.bottom - start.top,
    );
  }, [editor, from, to]);
  if (!state.open) return null;
  return (
    <FloatingAt rect={rect} label="Formato de la selección" placement="top">
      {state.inLink ? (
        <div className={panel} role="toolbar" aria-label="Enlace">
          <span className="px-1.5 text-xs text-muted">Mostrar:</span>
          <ToolButton title="URL" onRun={() => showLinkAsUrl(editor)}>
            URL
          </ToolButton>
          <ToolButton title="Inline" onRun={() => void showLinkAsTitle(editor)}>
            Inline
          </ToolButton>
          <ToolButton title="Tarjeta" onRun={() => showLinkAsBlock(editor, 'card')}>
            Tarjeta
          </ToolButton>
          <ToolButton title="Embed" onRun={() => showLinkAsBlock(editor, 'embed')}>
            Embed
          </ToolButton>
          <Separator />
          <ToolButton title="Editar URL" onRun={() => runLinkCommand(editor)}>
            Editar URL
          </ToolButton>
        </div>
      ) : (
        <div className={panel} role="toolbar" aria-label="Selección">
          <MarkButtons editor={editor} />
          <Separator />
          <LinkButton editor={editor} />
        </div>
      )}
    </FloatingAt>
  );
}
