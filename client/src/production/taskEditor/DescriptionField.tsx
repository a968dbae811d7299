import { useRef, useState } from 'react';
import { RichTextDisplay, RichTextEditor, richTextHasContent, type ImageUploader } from '../../richtext';

/** The description: shown as HTML, a click turns it into the editor until the focus leaves. */
export function DescriptionField({
  value,
  onChange,
  uploadImage,
}: {
  value: string;
  onChange: (html: string) => void;
  uploadImage?: ImageUploader;
}) {
  const [editing, setEditing] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  if (!editing) {
    return (
      <div
        role="button"
        tabIndex={0}
        aria-label="Descripción"
        data-testid="task-description"
        onClick={() => setEditing(true)}
        onKeyDown={(e) => e.key === 'Enter' && setEditing(true)}
        className="min-h-[3rem] cursor-text rounded-xl border border-line px-4 py-3 hover:bg-surface"
      >
        {richTextHasContent(value) ? <RichTextDisplay html={value} /> : <p className="text-sm text-muted">Añade una descripción…</p>}
      </div>
    );
  }
  return (
    <div
      ref={box}
      onBlur={() => {
        // Menus and prompts of the editor take the focus only for a moment; look again after.
        window.setTimeout(() => {
          const focused = document.activeElement;
          if (box.current?.contains(focused) || focused?.closest('[data-floating-ui-portal]')) return;
          setEditing(false);
        }, 0);
      }}
    >
      <RichTextEditor
        value={value}
        onChange={onChange}
        uploadImage={uploadImage}
        placeholder="Añade una descripción…  (escribe / para comandos)"
        label="Descripción"
        autoFocus
      />
    </div>
  );
}
