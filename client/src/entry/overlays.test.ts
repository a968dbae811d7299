import { beforeEach, describe, expect, it } from 'vitest';
import { installOverlays, showErrorBanner, showRejectionBanner } from './overlays';

describe('error overlays', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });

  it('shows an uncaught error with its location, as plain text', () => {
    const box = showErrorBanner(document, '<b>x</b>', 'app.js', 3, 14);
    expect(box.textContent).toBe('Error de JS detectado:<b>x</b>en app.js:3:14');
    expect(box.querySelector('b')).toBeNull();
    expect(box.style.top).toBe('0px');
  });

  it('shows rejections of any kind 50 px from the top', () => {
    const cases: [unknown, string][] = [
      [new Error('falló'), 'falló'],
      ['texto', 'texto'],
      [{ code: 7 }, '{"code":7}'],
      [undefined, 'undefined'],
    ];
    for (const [reason, shown] of cases) {
      const box = showRejectionBanner(document, reason);
      expect(box.lastElementChild?.textContent).toBe(shown);
      expect(box.style.top).toBe('50px');
    }
  });

  it('accumulates one banner per event and leaves the event unhandled', () => {
    installOverlays(window);
    const first = new ErrorEvent('error', {
      message: 'uno',
      filename: 'a.js',
      lineno: 1,
      colno: 2,
      cancelable: true,
    });
    window.dispatchEvent(first);
    window.dispatchEvent(new ErrorEvent('error', { message: 'dos', filename: 'b.js', lineno: 3, colno: 4 }));
    const banners = document.body.querySelectorAll('[role="alert"]');
    expect(banners).toHaveLength(2);
    expect(banners[1].textContent).toContain('en b.js:3:4');
    expect(first.defaultPrevented).toBe(false);
  });
});
