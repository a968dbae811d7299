import clsx from 'clsx';
import { sanitizeRichText, sanitizeWallRichText } from './sanitize';
import './richtext.css';

/** Stored rich text shown read-only, reduced first to the vocabulary of the profile that wrote it. */
export function RichTextDisplay({
  html,
  images = true,
  profile = 'standard',
  className,
}: {
  html: string | null | undefined;
  images?: boolean;
  profile?: 'standard' | 'wall';
  className?: string;
}) {
  const clean =
    profile === 'wall' ? sanitizeWallRichText(html, { images }) : sanitizeRichText(html, { images });
  return <div className={clsx('vm-richtext', className)} dangerouslySetInnerHTML={{ __html: clean }} />;
}
