// In the page (pass to page.evaluate): switch the route as a link would, and time until `count`
// elements match `selector`, to the frame that paints them. After a minute it answers a text
// naming what it saw, so a page that never draws fails the run instead of hanging it.
export const timedNavigation = ([path, selector, count = 1]) =>
  new Promise((resolve) => {
    const drawn = () => document.querySelectorAll(selector).length >= count;
    const t0 = performance.now();
    const observer = new MutationObserver(() => {
      if (!drawn()) return;
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => resolve(performance.now() - t0));
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      resolve(`not drawn: ${document.querySelectorAll(selector).length} of ${count} ${selector}`);
    }, 60_000);
    observer.observe(document.body, { childList: true, subtree: true });
    window.history.pushState({}, '', path);
    window.dispatchEvent(new PopStateEvent('popstate'));
  });

/** The figure of `timedNavigation`, or the failure it reported thrown. */
export async function navigateTimed(page, path, selector, count = 1) {
  const ms = await page.evaluate(timedNavigation, [path, selector, count]);
  if (typeof ms === 'string') throw new Error(`${path}: ${ms}`);
  return ms;
}
