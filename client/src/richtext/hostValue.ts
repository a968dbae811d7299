import { useEffect } from 'react';
import type { Editor } from '@tiptap/react';

/** A new value from the host replaces the editor's text, without a change notice. */
export function useHostValue(editor: Editor | null, value: string | null | undefined) {
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const next = value || '';
    if (next !== editor.getHTML() && !(next === '' && editor.isEmpty)) {
      editor.commands.setContent(next, { emitUpdate: false });
    }
  }, [editor, value]);
}
