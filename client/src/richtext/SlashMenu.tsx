import { useCallback, type MutableRefObject } from 'react';
import type { Editor } from '@tiptap/react';
import {
  Code,
  Heading1,
  Heading2,
  Heading3,
  Link,
  List,
  ListOrdered,
  Minus,
  Quote,
  SquareCode,
} from 'lucide-react';
import { PickMenu, type KeyHandler } from './PickList';
import { runSlashCommand, type SlashState } from './commands';
import { slashMatches, type SlashKey } from './slash';

const ICONS: Record<SlashKey, typeof Code> = {
  h1: Heading1,
  h2: Heading2,
  h3: Heading3,
  ul: List,
  ol: ListOrdered,
  quote: Quote,
  code: SquareCode,
  hr: Minus,
  link: Link,
};

/** The commands matching what follows "/", just below the cursor. */
export function SlashMenu({
  editor,
  slash,
  keysRef,
  onClose,
}: {
  editor: Editor;
  slash: SlashState;
  keysRef: MutableRefObject<KeyHandler | null>;
  onClose: () => void;
}) {
  const items = slashMatches(slash.query);
  const { to } = slash;
  const rect = useCallback(() => {
    if (editor.isDestroyed) return null;
    const c = editor.view.coordsAtPos(to);
    return new DOMRect(c.left, c.top, 1, c.bottom - c.top);
  }, [editor, to]);

  if (!items.length) return null;
  return (
    <PickMenu
      label="Comandos"
      rect={rect}
      items={items}
      listKey={slash.query}
      choose={(item) => runSlashCommand(editor, slash, item.key)}
      keysRef={keysRef}
      onEscape={onClose}
      render={(item) => {
        const Icon = ICONS[item.key];
        return (
          <>
            <Icon aria-hidden className="h-4 w-4 text-muted" />
            {item.label}
          </>
        );
      }}
    />
  );
}
