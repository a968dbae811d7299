import { lazy, Suspense } from 'react';
import type { RichTextEditorProps } from './RichTextEditor';

// The editor engine is large and only needed once someone edits: it loads on first use.
const Editor = lazy(() => import('./RichTextEditor').then((m) => ({ default: m.RichTextEditor })));

/** The rich text editor, loaded on first use; a quiet placeholder of its size meanwhile. */
export function RichTextEditor(props: RichTextEditorProps) {
  return (
    <Suspense
      fallback={
        <div
          aria-busy="true"
          aria-label={props.label}
          className="min-h-32 animate-pulse rounded-xl border border-line bg-slate-50 dark:bg-slate-900"
        />
      }
    >
      <Editor {...props} />
    </Suspense>
  );
}

/** Starts loading the editor before it is needed (for example when the page is idle). */
export const preloadRichTextEditor = () => import('./RichTextEditor');
