import { useEffect, useRef } from 'react';
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import { Placeholder } from '@tiptap/extensions';
import clsx from 'clsx';
import { wallModel } from './wall';
import { insertUploadedImages, pastedImage } from './commands';
import { useHostValue } from './hostValue';
import type { ImageUploader } from './RichTextEditor';
import './richtext.css';

/**
 * The wall profile: no toolbar of its own. The wall screens get the live editor through `onReady`
 * (and null when it goes) and run the formatting commands of `wallCommands` on it.
 */
export function WallRichTextEditor({
  value,
  onChange,
  placeholder = 'Escribe una nota…',
  uploadImage,
  onReady,
  className,
}: {
  value: string | null | undefined;
  onChange: (html: string) => void;
  placeholder?: string;
  uploadImage?: ImageUploader;
  onReady?: (editor: Editor | null) => void;
  className?: string;
}) {
  const latest = useRef({ onChange, uploadImage, onReady });
  latest.current = { onChange, uploadImage, onReady };

  const editor = useEditor(
    {
      extensions: [...wallModel(), Placeholder.configure({ placeholder })],
      content: value || '',
      autofocus: 'end',
      editorProps: {
        attributes: { class: clsx('vm-richtext outline-none', className) },
        // Wall images have no size limit.
        handlePaste: (_view, event) => {
          const upload = latest.current.uploadImage;
          const file = upload ? pastedImage(event) : null;
          if (!file || !upload) return false;
          insertUploadedImages(editor!, [file], upload, null);
          return true;
        },
      },
      onUpdate: ({ editor: e }) => latest.current.onChange(e.getHTML()),
    },
    [placeholder],
  );

  useEffect(() => {
    if (!editor) return;
    latest.current.onReady?.(editor);
    return () => latest.current.onReady?.(null);
  }, [editor]);

  useHostValue(editor, value);
  return <EditorContent editor={editor} />;
}
