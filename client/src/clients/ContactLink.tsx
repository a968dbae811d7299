import type { MouseEvent, ReactNode } from 'react';
import { inHost } from '../core/hostEnv';
import { openInBrowser } from '../core/hostServices';

/** A mailto:, tel: or web link: the browser follows it, the host hands it to the system's opener. */
export function ContactLink({
  href,
  children,
  className,
  label,
}: {
  href: string;
  children: ReactNode;
  className?: string;
  label?: string;
}) {
  const open = (e: MouseEvent) => {
    e.stopPropagation();
    if (!inHost()) return;
    e.preventDefault();
    void openInBrowser(href).catch((err) => console.error('No se pudo abrir el enlace:', err));
  };
  return (
    <a
      href={href}
      onClick={open}
      aria-label={label}
      title={label}
      target={href.startsWith('http') ? '_blank' : undefined}
      rel="noopener noreferrer"
      className={className ?? 'text-brand hover:underline'}
    >
      {children}
    </a>
  );
}

export const mailHref = (email: string) => `mailto:${email}`;
export const telHref = (phone: string) => `tel:${phone.replace(/[^\d+]/g, '')}`;
