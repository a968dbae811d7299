import { useMemo, useRef, useState } from 'react';
import { EditorContent, ReactNodeViewRenderer, useEditor, type Editor } from '@tiptap/react';
import { Extension } from '@tiptap/core';
import { Placeholder } from '@tiptap/extensions';
import { PluginKey } from '@tiptap/pm/state';
import { exitSuggestion } from '@tiptap/suggestion';
import type { EditorView } from '@tiptap/pm/view';
import clsx from 'clsx';
import { BlockImage, LinkBlock, MentionNode, textKit } from './model';
import { insertUploadedImages, pastedImage, runLinkCommand, slashAt, type SlashState } from './commands';
import { Toolbar } from './Toolbar';
import { BubbleMenu } from './BubbleMenu';
import { SlashMenu } from './SlashMenu';
import type { KeyHandler } from './PickList';
import { MentionList, type MentionProps } from './MentionList';
import { mentionMatches, type MentionCandidate } from './mentions';
import { MAX_IMAGE_BYTES, PASTE_TOO_BIG, dropImages, isImage } from './images';
import { LinkBlockView } from './LinkBlockView';
import { useHostValue } from './hostValue';
import { DEFAULT_PLACEHOLDER } from './placeholder';
import './richtext.css';

/** Takes one image and yields the public address of the stored copy, or fails. */
export type ImageUploader = (file: File) => Promise<string>;

const MENTION_KEY = new PluginKey('mention-list');

export interface RichTextEditorProps {
  value: string | null | undefined;
  onChange: (html: string) => void;
  placeholder?: string;
  uploadImage?: ImageUploader;
  /** Passing a list (even an empty one) switches "@" mentions on. */
  mentionCandidates?: MentionCandidate[];
  autoFocus?: boolean;
  className?: string;
  /** The accessible name of the text area. */
  label?: string;
}

// The shortcuts the engine's own extensions do not bring.
const StandardShortcuts = Extension.create<{ onLink: (editor: Editor) => void }>({
  name: 'standardShortcuts',
  addOptions: () => ({ onLink: () => {} }),
  addKeyboardShortcuts() {
    return {
      'Mod-Shift-m': () => this.editor.commands.toggleCode(),
      'Mod-Shift-9': () => this.editor.commands.toggleBlockquote(),
      'Mod-Shift--': () => this.editor.commands.setHorizontalRule(),
      'Mod-\\': () => this.editor.chain().unsetAllMarks().clearNodes().run(),
      'Mod-k': () => {
        this.options.onLink(this.editor as Editor);
        return true;
      },
    };
  },
});

/** The standard profile: fixed toolbar, bubble menu, slash menu, mentions, link blocks and images. */
export function RichTextEditor({
  value,
  onChange,
  placeholder = DEFAULT_PLACEHOLDER,
  uploadImage,
  mentionCandidates,
  autoFocus,
  className,
  label,
}: RichTextEditorProps) {
  const latest = useRef({ onChange, uploadImage, mentionCandidates });
  latest.current = { onChange, uploadImage, mentionCandidates };
  const keys = useRef<KeyHandler | null>(null);
  const [slash, setSlash] = useState<SlashState | null>(null);
  const [dismissed, setDismissed] = useState<number | null>(null);
  const [mention, setMention] = useState<MentionProps | null>(null);
  const [messages, setMessages] = useState<string[]>([]);
  const mentionsOn = mentionCandidates !== undefined;

  const extensions = useMemo(
    () => [
      textKit(),
      BlockImage,
      LinkBlock.extend({ addNodeView: () => ReactNodeViewRenderer(LinkBlockView) }),
      ...(mentionsOn
        ? [
            MentionNode.configure({
              suggestion: {
                pluginKey: MENTION_KEY,
                items: ({ query }) => mentionMatches(latest.current.mentionCandidates ?? [], query),
                render: () => ({
                  onStart: (props: MentionProps) => setMention(props),
                  onUpdate: (props: MentionProps) => setMention(props),
                  onExit: () => setMention(null),
                  // The list's keys arrive through the editor's own key handler.
                  onKeyDown: () => false,
                }),
              },
            }),
          ]
        : []),
      Placeholder.configure({ placeholder }),
      StandardShortcuts.configure({ onLink: (editor: Editor) => runLinkCommand(editor) }),
    ],
    // The placeholder and the mention switch shape the editor; the rest is read through refs.
    [mentionsOn, placeholder],
  );

  const editor = useEditor(
    {
      extensions,
      content: value || '',
      autofocus: autoFocus ? 'end' : false,
      editorProps: {
        attributes: {
          class: 'vm-richtext min-h-32 px-4 py-3 outline-none',
          ...(label ? { 'aria-label': label } : {}),
        },
        handleKeyDown: (_view, event) => keys.current?.(event) ?? false,
        handlePaste: (_view, event) => pasteImage(event),
        handleDrop: (view, event, _slice, moved) => !moved && dropFiles(view, event as DragEvent),
      },
      onUpdate: ({ editor: e }) => {
        setMessages([]);
        latest.current.onChange(e.getHTML());
      },
      onTransaction: ({ editor: e }) => {
        const next = slashAt(e);
        setSlash(next);
        // A menu closed with Escape stays closed until its "/" is gone.
        if (!next) setDismissed(null);
      },
    },
    [extensions],
  );

  useHostValue(editor, value);

  // The engine may keep the handlers of an earlier render, whose editor can be a destroyed one:
  // they act on the live editor through this ref.
  const live = useRef(editor);
  live.current = editor;

  function pasteImage(event: ClipboardEvent): boolean {
    const editor = live.current;
    const upload = latest.current.uploadImage;
    const file = upload && editor ? pastedImage(event) : null;
    if (!file) return false;
    if (file.size > MAX_IMAGE_BYTES) setMessages([PASTE_TOO_BIG]);
    else insertUploadedImages(editor!, [file], upload!, null, (m) => setMessages([m]));
    return true;
  }

  function dropFiles(view: EditorView, event: DragEvent): boolean {
    const editor = live.current;
    const upload = latest.current.uploadImage;
    const files = [...(event.dataTransfer?.files ?? [])];
    if (!upload || !editor || !files.some(isImage)) return false;
    event.preventDefault();
    const { accepted, refused } = dropImages(files);
    setMessages(refused);
    if (accepted.length) {
      const at =
        view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos ?? view.state.selection.from;
      insertUploadedImages(editor, accepted, upload, at, (m) => setMessages([...refused, m]));
    }
    return true;
  }

  const openSlash = slash && slash.from !== dismissed ? slash : null;

  if (!editor) return null;
  return (
    <div className={clsx('rounded-xl border border-line bg-panel focus-within:border-brand/60', className)}>
      <Toolbar editor={editor} />
      <EditorContent editor={editor} />
      {messages.length > 0 && (
        <div role="alert" className="border-t border-line px-4 py-2 text-xs text-danger">
          {messages.map((m, i) => (
            <p key={i}>{m}</p>
          ))}
        </div>
      )}
      <BubbleMenu editor={editor} />
      {openSlash && (
        <SlashMenu
          editor={editor}
          slash={openSlash}
          keysRef={keys}
          onClose={() => setDismissed(openSlash.from)}
        />
      )}
      {mention && (
        <MentionList
          props={mention}
          keysRef={keys}
          onEscape={() => exitSuggestion(editor.view, MENTION_KEY)}
        />
      )}
    </div>
  );
}
