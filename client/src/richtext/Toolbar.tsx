import type { ReactNode } from 'react';
import { useEditorState, type Editor } from '@tiptap/react';
import {
  Bold,
  Code,
  Heading1,
  Heading2,
  Heading3,
  Italic,
  Link,
  List,
  ListOrdered,
  Minus,
  Quote,
  SquareCode,
  Strikethrough,
} from 'lucide-react';
import clsx from 'clsx';
import { runLinkCommand } from './commands';

export function ToolButton({
  title,
  active,
  onRun,
  children,
}: {
  title: string;
  active?: boolean;
  onRun: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      // The text keeps the focus (and its selection) while a button is pressed.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onRun}
      className={clsx(
        'inline-flex h-7 min-w-7 items-center justify-center rounded-md px-1 text-xs font-medium',
        active ? 'bg-brand/10 text-brand' : 'text-muted hover:bg-surface hover:text-ink',
      )}
    >
      {children}
    </button>
  );
}

export const Separator = () => <span aria-hidden className="mx-1 h-5 w-px bg-line" />;

const icon = 'h-4 w-4';

/** Bold, italic, strike and inline code: shared by the toolbar and the bubble menu. */
export function MarkButtons({ editor }: { editor: Editor }) {
  const on = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive('bold'),
      italic: e.isActive('italic'),
      strike: e.isActive('strike'),
      code: e.isActive('code'),
    }),
  });
  const run = () => editor.chain().focus();
  return (
    <>
      <ToolButton title="Negrita ⌘B" active={on.bold} onRun={() => run().toggleBold().run()}>
        <Bold aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Cursiva ⌘I" active={on.italic} onRun={() => run().toggleItalic().run()}>
        <Italic aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Tachado ⌘⇧S" active={on.strike} onRun={() => run().toggleStrike().run()}>
        <Strikethrough aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Código ⌘⇧M" active={on.code} onRun={() => run().toggleCode().run()}>
        <Code aria-hidden className={icon} />
      </ToolButton>
    </>
  );
}

export function LinkButton({ editor }: { editor: Editor }) {
  const active = useEditorState({ editor, selector: ({ editor: e }) => e.isActive('link') });
  return (
    <ToolButton title="Enlace ⌘K" active={active} onRun={() => runLinkCommand(editor)}>
      <Link aria-hidden className={icon} />
    </ToolButton>
  );
}

const HEADINGS = [
  [1, Heading1],
  [2, Heading2],
  [3, Heading3],
] as const;

/** The fixed toolbar of the standard profile. */
export function Toolbar({ editor }: { editor: Editor }) {
  const on = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      h1: e.isActive('heading', { level: 1 }),
      h2: e.isActive('heading', { level: 2 }),
      h3: e.isActive('heading', { level: 3 }),
      bullet: e.isActive('bulletList'),
      ordered: e.isActive('orderedList'),
      quote: e.isActive('blockquote'),
      codeBlock: e.isActive('codeBlock'),
    }),
  });
  const run = () => editor.chain().focus();
  return (
    <div
      role="toolbar"
      aria-label="Formato"
      className="flex flex-wrap items-center gap-0.5 border-b border-line px-2 py-1"
    >
      <MarkButtons editor={editor} />
      <Separator />
      {HEADINGS.map(([level, Icon]) => (
        <ToolButton
          key={level}
          title={`Título ${level}`}
          active={on[`h${level}`]}
          onRun={() => run().toggleHeading({ level }).run()}
        >
          <Icon aria-hidden className={icon} />
        </ToolButton>
      ))}
      <Separator />
      <ToolButton title="Lista ⌘⇧8" active={on.bullet} onRun={() => run().toggleBulletList().run()}>
        <List aria-hidden className={icon} />
      </ToolButton>
      <ToolButton
        title="Lista numerada ⌘⇧7"
        active={on.ordered}
        onRun={() => run().toggleOrderedList().run()}
      >
        <ListOrdered aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Cita ⌘⇧9" active={on.quote} onRun={() => run().toggleBlockquote().run()}>
        <Quote aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Bloque de código" active={on.codeBlock} onRun={() => run().toggleCodeBlock().run()}>
        <SquareCode aria-hidden className={icon} />
      </ToolButton>
      <ToolButton title="Divisor ⌘⇧-" onRun={() => run().setHorizontalRule().run()}>
        <Minus aria-hidden className={icon} />
      </ToolButton>
      <Separator />
      <LinkButton editor={editor} />
    </div>
  );
}
