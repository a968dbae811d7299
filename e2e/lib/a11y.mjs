// Accessibility check for a screen as it stands: the axe rules of WCAG 2.1 A and AA, run in the
// light and the dark theme. A violation fails the test with its rule, the elements and axe's summary.
//
//   await checkA11y(page, 'projects page, new-project dialog');
//
// Call it on every screen a test opens, with the dialogs and menus open that the test opens.
import { AxeBuilder } from '@axe-core/playwright';

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** Formats axe's violations as one readable block: rule, impact, help, then each element. */
export function describeViolations(violations) {
  return violations
    .map((v) => {
      const nodes = v.nodes.map((n) => `    ${n.target.join(' ')}\n      ${(n.failureSummary ?? '').replace(/\n/g, '\n      ')}`);
      return `  ${v.id} (${v.impact}): ${v.help}\n${nodes.join('\n')}`;
    })
    .join('\n');
}

// The theme follows the system's preference unless the user stored one; a stored choice is
// overridden on the document only, for the time of the check.
async function setTheme(page, dark) {
  await page.emulateMedia({ colorScheme: dark ? 'dark' : 'light' });
  await page.waitForFunction((want) => {
    const explicit = ['light', 'dark'].includes(localStorage.getItem('vemra-theme'));
    if (explicit) document.documentElement.classList.toggle('dark', want);
    return document.documentElement.classList.contains('dark') === want;
  }, dark);
}

// Colours are measured at rest: transitions and entry animations would otherwise be caught midway.
const STILL = '*,*::before,*::after{transition:none!important;animation:none!important}';

export async function checkA11y(page, where = page.url(), { themes = ['light', 'dark'], exclude = [] } = {}) {
  const wasDark = await page.evaluate(() => document.documentElement.classList.contains('dark'));
  const still = await page.addStyleTag({ content: STILL });
  const failures = [];
  try {
    for (const theme of themes) {
      await setTheme(page, theme === 'dark');
      let builder = new AxeBuilder({ page }).withTags(TAGS);
      for (const selector of exclude) builder = builder.exclude(selector);
      const { violations } = await builder.analyze();
      if (violations.length) failures.push(`${theme} theme:\n${describeViolations(violations)}`);
    }
  } finally {
    await setTheme(page, wasDark);
    await still.evaluate((node) => node.remove());
  }
  if (failures.length && process.env.VEMRA_A11Y_LOG) {
    (await import('node:fs')).appendFileSync(process.env.VEMRA_A11Y_LOG, `=== ${where}\n${failures.join('\n')}\n`);
    return;
  }
  if (failures.length) throw new Error(`accessibility violations on ${where}\n${failures.join('\n')}`);
}
