// Global error overlays: every uncaught error and unhandled rejection adds a banner that stays
// until reload, so failures are visible even where no screen reports them.

const base =
  'position:fixed;left:0;right:0;z-index:2147483647;padding:20px;font-family:monospace;white-space:pre-wrap;word-break:break-word;';

function banner(doc: Document, style: string, heading: string, lines: string[]): HTMLElement {
  const box = doc.createElement('div');
  box.setAttribute('role', 'alert');
  box.style.cssText = base + style;
  const title = doc.createElement('strong');
  title.textContent = heading;
  box.appendChild(title);
  for (const line of lines) {
    const el = doc.createElement('div');
    // Plain text only: messages come from anywhere and must never become markup.
    el.textContent = line;
    box.appendChild(el);
  }
  (doc.body ?? doc.documentElement).appendChild(box);
  return box;
}

function describe(value: unknown): string {
  if (value instanceof Error) return value.message || String(value);
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export function showErrorBanner(
  doc: Document,
  message: string,
  source: string,
  line: number,
  column: number,
): HTMLElement {
  return banner(doc, 'top:0;background:#dc2626;color:#fff;', 'Error de JS detectado:', [
    message,
    `en ${[source, line, column].join(':')}`,
  ]);
}

export function showRejectionBanner(doc: Document, reason: unknown): HTMLElement {
  return banner(doc, 'top:50px;background:#f97316;color:#000;', 'Promesa rechazada no controlada:', [
    describe(reason),
  ]);
}

export function installOverlays(win: Window): void {
  win.addEventListener('error', (event: ErrorEvent) => {
    // Resource load failures also fire 'error' on window (captured); only script errors count.
    if (!(event instanceof ErrorEvent)) return;
    const message = event.message || describe(event.error);
    showErrorBanner(win.document, message, event.filename ?? '', event.lineno ?? 0, event.colno ?? 0);
    // Not prevented: the browser still reports the error as usual.
  });
  win.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    showRejectionBanner(win.document, event.reason);
  });
}
