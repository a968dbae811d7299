// Figures of the task editor on a heavy task; see ./run.
import { randomUUID } from 'node:crypto';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { startBackend } from '../../e2e/lib/backend.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { account, must, newEmail, signInAt } from '../../e2e/lib/accounts.mjs';
import { median, print } from '../lib/stats.mjs';

const CARDS = 500;
const COLUMNS = 5;
const SUBTASKS = 30;
const ATTACHMENTS = 40;
const COMMENTS = 200;
const REACTIONS_PER_COMMENT = 3;
const RUNS = Number(process.env.BENCH_RUNS ?? 5);


async function seed({ client, userId }) {
  const companyId = randomUUID();
  await must(client.from('companies').insert({ id: companyId, name: 'Banco del editor', created_by: userId }));
  const [board] = await must(
    client.from('boards').insert({ company_id: companyId, kind: 'custom', name: 'Tablero grande', owner_id: userId }).select('id'),
  );
  const columns = await must(
    client
      .from('board_columns')
      .insert(Array.from({ length: COLUMNS }, (_, i) => ({ company_id: companyId, board_id: board.id, name: `Columna ${i + 1}`, position: i })))
      .select('id, position')
      .order('position'),
  );
  const rows = Array.from({ length: CARDS }, (_, i) => ({
    company_id: companyId,
    board_id: board.id,
    column_id: columns[i % COLUMNS].id,
    title: i === 0 ? 'Tarea grande' : `Tarjeta ${i + 1}`,
    position: Math.floor(i / COLUMNS) + 1,
  }));
  for (let i = 0; i < rows.length; i += 250) await must(client.from('tasks').insert(rows.slice(i, i + 250)));
  const [task] = await must(client.from('tasks').select('id').eq('title', 'Tarea grande').eq('board_id', board.id));
  await must(
    client.from('subtasks').insert(
      Array.from({ length: SUBTASKS }, (_, i) => ({ company_id: companyId, task_id: task.id, title: `Paso ${i + 1}`, position: i + 1, completed: i % 3 === 0 })),
    ),
  );
  await must(
    client.from('files').insert(
      Array.from({ length: ATTACHMENTS }, (_, i) => ({
        company_id: companyId,
        task_id: task.id,
        kind: 'task_attachment',
        r2_key: `${companyId}/inbox/tasks/${task.id}/doc-${i}.pdf`,
        public_url: `https://archivos.example.test/${companyId}/doc-${i}.pdf`,
        file_name: `Documento ${i + 1}.pdf`,
        mime: 'application/pdf',
        size_bytes: 150_000 + i,
      })),
    ),
  );
  const top = await must(
    client
      .from('task_comments')
      .insert(
        Array.from({ length: COMMENTS / 2 }, (_, i) => ({
          company_id: companyId,
          task_id: task.id,
          author_kind: 'team',
          author_id: userId,
          author_name: '',
          body: `<p>Comentario ${i + 1} con <strong>formato</strong> y un poco más de texto.</p>`,
        })),
      )
      .select('id'),
  );
  const replies = await must(
    client
      .from('task_comments')
      .insert(
        top.map((c, i) => ({
          company_id: companyId,
          task_id: task.id,
          parent_id: c.id,
          author_kind: 'client',
          author_id: null,
          author_name: 'Cliente',
          body: `<p>Respuesta ${i + 1}</p>`,
        })),
      )
      .select('id'),
  );
  const keys = ['like', 'love', 'celebrate', 'seen', 'done'];
  const reactions = [...top, ...replies].flatMap((c, i) =>
    Array.from({ length: REACTIONS_PER_COMMENT }, (_, k) => ({
      company_id: companyId,
      comment_id: c.id,
      reaction: keys[(i + k) % keys.length],
      actor_kind: 'client',
      actor_id: null,
      actor_name: `Cliente ${k}`,
    })),
  );
  for (let i = 0; i < reactions.length; i += 300) await must(client.from('comment_reactions').insert(reactions.slice(i, i + 300)));
  return { boardId: board.id };
}

/** Click on the card to the frame that draws the editor, and to the frame that draws the thread. */
const openTimed = (page) =>
  page.evaluate(
    (comments) =>
      new Promise((resolve, reject) => {
        const title = [...document.querySelectorAll('[data-testid="card-title"]')].find((e) => e.textContent === 'Tarea grande');
        const t0 = performance.now();
        let editor = null;
        title.click();
        const check = () => {
          const now = performance.now();
          if (now - t0 > 30_000) return reject(new Error('the editor did not open'));
          if (editor === null && document.querySelector('input[aria-label="Título de la tarea"]')) editor = now - t0;
          const heading = [...document.querySelectorAll('h3')].find((h) => h.textContent === `Comentarios · ${comments}`);
          if (editor !== null && heading && document.querySelectorAll('[data-testid="comment"]').length === comments)
            return requestAnimationFrame(() => resolve({ editor, thread: performance.now() - t0 }));
          requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    COMMENTS,
  );

async function main() {
  const backend = await startBackend();
  let site;
  let browser;
  try {
    site = await serveInterfaceFor(backend);
    const email = newEmail('banco');
    const owner = await account(backend, email, 'Banco Prueba');
    await seed(owner);
    browser = await launchBrowser();
    const page = await signInAt(browser, site, '/tareas', email, 'Tareas');
    await page.getByTestId('board-card-item').filter({ hasText: 'Tablero grande' }).click();
    await page.getByText('Tarea grande', { exact: true }).waitFor({ timeout: 30_000 });

    const editors = [];
    const threads = [];
    for (let i = 0; i <= RUNS; i++) {
      const { editor, thread } = await openTimed(page);
      // The first opening loads the editor's code; the figures are of later ones.
      if (i > 0) {
        editors.push(editor);
        threads.push(thread);
      }
      await page.getByRole('button', { name: 'Cancelar' }).click();
      await page.waitForFunction(() => !document.querySelector('input[aria-label="Título de la tarea"]'));
      await page.waitForTimeout(300);
    }
    print('card_click_to_editor_median', median(editors), 'ms');
    print('card_click_to_thread_median', median(threads), 'ms');

    await openTimed(page);
    await page.getByTestId('task-description').click();
    await page.locator('[contenteditable="true"]:focus').waitFor();
    await page.evaluate(() => {
      window.__frames = [];
      let last = performance.now();
      const tick = (t) => {
        window.__frames.push(t - last);
        last = t;
        if (window.__recording) requestAnimationFrame(tick);
      };
      window.__recording = true;
      requestAnimationFrame(tick);
    });
    await page.keyboard.type('Una descripción escrita tecla a tecla sobre una tarea grande.', { delay: 30 });
    await page.waitForTimeout(300);
    const frames = await page.evaluate(() => {
      window.__recording = false;
      return window.__frames.slice(2);
    });
    print('description_typing_longest_frame', Math.max(...frames), 'ms');
    print('description_typing_frames_over_16ms', frames.filter((f) => f > 16.7 + 1).length, 'frames');
  } finally {
    await browser?.close();
    await site?.close();
    await backend.stop();
  }
}

main().catch((error) => {
  console.error('bench taskeditor:', error);
  process.exit(1);
});
