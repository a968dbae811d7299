import { useRef, useState } from 'react';
import clsx from 'clsx';
import { RichTextDisplay } from './RichTextDisplay';
import { RichTextEditor } from './LazyRichTextEditor';
import type { ImageUploader } from './RichTextEditor';
import { richTextHasContent } from './text';

/**
 * Shows rich text; a click turns it into the editor, and when the focus leaves the field the
 * edited HTML goes to `onSave` and the text is shown again.
 */
export function ClickToEdit({
  value,
  onSave,
  placeholder = 'Escribe aquí…',
  readOnly = false,
  uploadImage,
}: {
  value: string | null | undefined;
  onSave: (html: string) => void;
  placeholder?: string;
  readOnly?: boolean;
  uploadImage?: ImageUploader;
}) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value ?? '');
  const latest = useRef(draft);
  latest.current = draft;
  const box = useRef<HTMLDivElement>(null);
  // Uploads still running: leaving the field waits for them, so their images are saved too.
  const pending = useRef(new Set<Promise<unknown>>());
  const tracked = useRef<ImageUploader | undefined>(undefined);
  const latestUpload = useRef(uploadImage);
  latestUpload.current = uploadImage;
  if (uploadImage && !tracked.current) {
    tracked.current = (file) => {
      const work = latestUpload.current!(file);
      const settled = work.then(
        () => undefined,
        () => undefined,
      );
      pending.current.add(settled);
      void settled.then(() => pending.current.delete(settled));
      return work;
    };
  }

  // A new value from the host replaces the edited text.
  const [hostValue, setHostValue] = useState(value);
  if (value !== hostValue) {
    setHostValue(value);
    setDraft(value ?? '');
  }

  if (!editing) {
    const empty = !richTextHasContent(value);
    return (
      <div
        role={readOnly ? undefined : 'button'}
        tabIndex={readOnly ? undefined : 0}
        onClick={() => !readOnly && setEditing(true)}
        onKeyDown={(e) => !readOnly && e.key === 'Enter' && setEditing(true)}
        className={clsx('rounded-xl px-4 py-3', !readOnly && 'cursor-text hover:bg-surface')}
      >
        {empty ? <p className="text-sm text-muted">{placeholder}</p> : <RichTextDisplay html={value} />}
      </div>
    );
  }

  async function finish() {
    while (pending.current.size > 0) {
      await Promise.all(pending.current);
      // the editor inserts the images right after their uploads answer
      await new Promise((r) => window.setTimeout(r, 0));
    }
    setEditing(false);
    onSave(latest.current);
  }

  return (
    <div
      ref={box}
      onBlur={() => {
        // Menus and prompts of the editor take the focus only for a moment; wait and look again.
        window.setTimeout(() => {
          if (box.current && box.current.contains(document.activeElement)) return;
          if (document.activeElement?.closest('[data-floating-ui-portal]')) return;
          void finish();
        }, 0);
      }}
    >
      <RichTextEditor value={draft} onChange={setDraft} uploadImage={uploadImage ? tracked.current : undefined} autoFocus />
    </div>
  );
}
