// Copying text, in a browser and in the desktop host (whose web view grants pages the clipboard).
// Answers whether the text was copied; never throws.

export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch (e) {
    // Refused (no focus, no permission): the selection route below may still work.
    console.error('No se pudo copiar con el portapapeles:', e instanceof Error ? e.name : 'error');
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
