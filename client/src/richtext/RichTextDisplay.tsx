import clsx from 'clsx';
import { sanitizeRichText } from './sanitize';
import './richtext.css';

/** Stored rich text shown read-only, after the sanitiser. */
export function RichTextDisplay({
  html,
  images = true,
  className,
}: {
  html: string | null | undefined;
  images?: boolean;
  className?: string;
}) {
  return (
    <div
      className={clsx('vm-richtext', className)}
      dangerouslySetInnerHTML={{ __html: sanitizeRichText(html, { images }) }}
    />
  );
}
