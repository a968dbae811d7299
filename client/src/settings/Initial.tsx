import { StoredImage } from '../files';

/** A stored picture, or a square with the name's first letter in upper case. */
export function StoredImageOrInitial({ src, name, className }: { src: string | null; name: string; className: string }) {
  if (src) return <StoredImage src={src} alt="" className={`${className} object-cover`} />;
  return (
    <span
      aria-hidden
      className={`${className} flex shrink-0 items-center justify-center bg-slate-200 text-sm font-semibold text-slate-700 dark:bg-slate-700 dark:text-slate-100`}
    >
      {name.charAt(0).toUpperCase()}
    </span>
  );
}
