// Link previews from the "link-preview" function, kept for the life of the application and
// shared by every link block. Failures are not kept, so the next display asks again.

import { backend, type Backend } from '../core/backend/client';

export interface LinkPreview {
  title?: string;
  description?: string;
  image?: string;
  favicon?: string;
  siteName?: string;
}

const cache = new Map<string, LinkPreview>();
const pending = new Map<string, Promise<LinkPreview | null>>();

export function cachedPreview(url: string): LinkPreview | undefined {
  return cache.get(url);
}

const text = (value: unknown) => (typeof value === 'string' && value.trim() ? value : undefined);

/** The preview of an address, or null when the function failed or answered an error. */
export function loadPreview(url: string, client: Backend = backend()): Promise<LinkPreview | null> {
  const known = cache.get(url);
  if (known) return Promise.resolve(known);
  let request = pending.get(url);
  if (!request) {
    request = client.functions
      .invoke('link-preview', { body: { url } })
      .then(({ data, error }) => {
        if (error || !data || typeof data !== 'object' || 'error' in data) return null;
        const d = data as Record<string, unknown>;
        const preview: LinkPreview = {
          title: text(d.title),
          description: text(d.description),
          image: text(d.image),
          favicon: text(d.favicon),
          siteName: text(d.siteName),
        };
        cache.set(url, preview);
        return preview;
      })
      .catch(() => null)
      .finally(() => pending.delete(url));
    pending.set(url, request);
  }
  return request;
}
