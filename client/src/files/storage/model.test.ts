import { describe, expect, it } from 'vitest';
import {
  association,
  barSegments,
  bodyText,
  chooseSize,
  deletionTexts,
  formatDate,
  formatSize,
  groupByProject,
  inSequence,
  restoredToast,
  selectionText,
  sizeClass,
  storageCategory,
  summarise,
  trashedToast,
  visibleFiles,
  type Filters,
  type StorageFile,
} from './model';

const MB = 1_048_576;
let n = 0;
const file = (over: Partial<StorageFile> = {}): StorageFile => {
  n += 1;
  return {
    id: `f${n}`,
    project_id: null,
    client_id: null,
    kind: 'file',
    r2_key: `c/x/${n}.bin`,
    public_url: `http://s/c/x/${n}.bin`,
    file_name: `archivo${n}.bin`,
    mime: null,
    size_bytes: 100,
    created_at: `2026-01-${String(n % 28 + 1).padStart(2, '0')}T10:00:00Z`,
    deleted_at: null,
    ...over,
  };
};

describe('storage category', () => {
  it.each([
    ['image/png', 'a.pdf', 'image'],
    ['IMAGE/WEBP', 'foto', 'image'],
    ['application/pdf', 'x', 'pdf'],
    ['', 'Contrato.PDF', 'pdf'],
    ['text/plain', 'notes.txt', 'office'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'g.docx', 'office'],
    ['application/vnd.ms-excel', 'x', 'office'],
    [null, 'tabla.csv', 'office'],
    [null, 'logo.sketch', 'design'],
    ['application/postscript', 'x', 'design'],
    ['application/octet-stream', 'marca.ai', 'design'],
    ['application/zip', 'a.zip', 'other'],
    [null, 'sin-extension', 'other'],
    // The first rule that applies wins: a PDF named like a sketch is a PDF.
    ['application/pdf', 'x.sketch', 'pdf'],
  ])('%s named %s is %s', (mime, name, category) => {
    expect(storageCategory(mime, name)).toBe(category);
  });
});

describe('sizes and dates', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * MB, '10.0 MB'],
    [1024 * MB, '1.0 GB'],
    [2048 * 1024 * MB, '2.0 TB'],
    [5000 * 1024 * 1024 * MB, '5000.0 TB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [MB - 1, 'small'],
    [MB, 'medium'],
    [10 * MB - 1, 'medium'],
    [10 * MB, 'large'],
  ])('%i bytes are %s', (bytes, cls) => {
    expect(sizeClass(bytes)).toBe(cls);
  });

  it('writes days with the Spanish month and a dash when missing', () => {
    expect(formatDate('2026-03-05')).toBe('05 mar 2026');
    expect(formatDate(null)).toBe('—');
    expect(formatDate('no es fecha')).toBe('—');
  });
});

describe('figures', () => {
  const live = [
    file({ mime: 'image/png', size_bytes: 300 }),
    file({ mime: 'image/jpeg', size_bytes: 100 }),
    file({ mime: 'application/pdf', size_bytes: 600 }),
  ];

  it('sums per category and in total, with bar shares for the categories that have bytes', () => {
    const s = summarise(live);
    expect(s.total).toEqual({ bytes: 1000, count: 3 });
    expect(s.byCategory.image).toEqual({ bytes: 400, count: 2 });
    expect(s.byCategory.office).toEqual({ bytes: 0, count: 0 });
    expect(barSegments(s).map((b) => [b.key, b.percent])).toEqual([
      ['image', 40],
      ['pdf', 60],
    ]);
    expect(barSegments(summarise([]))).toEqual([]);
  });

  it('groups live files by project, oldest project first, and keeps files without project apart', () => {
    const projects = [
      { id: 'p2', name: 'Nuevo', status: 'activo', type: null, created_at: '2026-02-01T00:00:00Z', due_date: null },
      { id: 'p1', name: 'Viejo', status: 'activo', type: null, created_at: '2025-02-01T00:00:00Z', due_date: null },
    ];
    const files = [
      file({ project_id: 'p2', size_bytes: 10 }),
      file({ project_id: 'p2', size_bytes: 5 }),
      file({ project_id: 'gone', size_bytes: 7 }),
      file({ size_bytes: 3 }),
    ];
    const { groups, loose } = groupByProject(projects, files);
    expect(groups.map((g) => [g.project.name, g.count, g.bytes])).toEqual([
      ['Viejo', 0, 0],
      ['Nuevo', 2, 15],
    ]);
    expect([loose.count, loose.bytes]).toEqual([1, 3]);
    const names = new Map(projects.map((p) => [p.id, p.name]));
    expect(files.map((f) => association(f, names))).toEqual(['Nuevo', 'Nuevo', 'Proyecto', 'Sistema']);
    expect(association(file({ client_id: 'c1' }), names)).toBe('Cliente');
  });
});

describe('filters and the size menu', () => {
  const big = file({ mime: 'image/png', size_bytes: 12 * MB, file_name: 'Portada GRANDE.png' });
  const bigPdf = file({ mime: 'application/pdf', size_bytes: 20 * MB, file_name: 'grande.pdf' });
  const small = file({ mime: 'image/png', size_bytes: 2000, file_name: 'icono.png' });
  const mid = file({ mime: 'image/jpeg', size_bytes: 2 * MB, file_name: 'foto grande.jpg' });
  const files = [big, bigPdf, small, mid];
  const none: Filters = { category: 'all', search: '', size: 'all' };

  it('matches category, trimmed case-free search and size, newest first', () => {
    expect(visibleFiles(files, { ...none, search: '  grande ' }).map((f) => f.id)).toEqual(
      [big, bigPdf, mid].sort((a, b) => b.created_at.localeCompare(a.created_at)).map((f) => f.id),
    );
    expect(visibleFiles(files, { ...none, category: 'image', size: 'small' })).toEqual([small]);
  });

  it('a size class selects exactly the shown files of that class; "all" only clears the filter', () => {
    const images = { ...none, category: 'image' as const };
    const chosen = chooseSize(files, images, 'large', new Set([small.id]));
    expect(chosen).toEqual({ size: 'large', selected: new Set([big.id]) });
    expect(chooseSize(files, { ...images, size: 'large' }, 'all', chosen.selected)).toEqual({
      size: 'all',
      selected: new Set([big.id]),
    });
  });
});

describe('texts that count', () => {
  it.each([
    [1, '1 archivo seleccionado', '1 archivo enviado a la papelera', '1 archivo restaurado'],
    [0, '0 archivos seleccionados', '0 archivos enviados a la papelera', '0 archivos restaurados'],
    [3, '3 archivos seleccionados', '3 archivos enviados a la papelera', '3 archivos restaurados'],
  ])('%i', (count, selected, trashed, restored) => {
    expect([selectionText(count), trashedToast(count), restoredToast(count)]).toEqual([selected, trashed, restored]);
  });

  const a = file({ file_name: 'Guion.docx', size_bytes: 1536 });
  const b = file({ file_name: null, size_bytes: 512 });
  const project = { id: 'p', name: 'Café', status: null, type: null, created_at: '', due_date: null };

  it.each([
    [
      { kind: 'one', file: a } as const,
      'Borrar definitivamente',
      'Borrar para siempre',
      'Vas a borrar Guion.docx (1.5 KB). Se elimina de la nube y de tu equipo.',
    ],
    [
      { kind: 'one', file: b } as const,
      'Borrar definitivamente',
      'Borrar para siempre',
      'Vas a borrar archivo (512 B). Se elimina de la nube y de tu equipo.',
    ],
    [
      { kind: 'selected', files: [a, b] } as const,
      'Borrar definitivamente seleccionados',
      'Borrar 2 archivos',
      'Vas a borrar 2 archivos (2.0 KB) permanentemente. Se eliminarán de la nube y de tu equipo.',
    ],
    [{ kind: 'empty', files: [a] } as const, 'Vaciar la papelera', 'Borrar 1 archivo', 'Se borrarán permanentemente 1 archivo.'],
    [
      { kind: 'project', project, files: [a] } as const,
      'Eliminar proyecto y sus archivos',
      'Eliminar proyecto',
      'Vas a eliminar el proyecto Café con sus 1 archivo (1.5 KB): tablero, muro, brief y todo su contenido.',
    ],
  ])('dialog %#', (deletion, title, confirm, body) => {
    const t = deletionTexts(deletion);
    expect([t.title, t.confirm, bodyText(t.body)]).toEqual([title, confirm, body]);
  });
});

it('a sequence stops at its first failure and keeps what went before', async () => {
  const done: number[] = [];
  const run = inSequence([1, 2, 3], async (i) => {
    if (i === 2) throw new Error('falló');
    done.push(i);
  });
  await expect(run).rejects.toThrow('falló');
  expect(done).toEqual([1]);
});
