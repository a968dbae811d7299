import { describe, expect, it } from 'vitest';
import { extractMentions, richTextHasContent, richTextIsEmpty, richTextPlain } from './text';
import { dropImages } from './images';
import { mentionMatches } from './mentions';
import { slashMatches, slashQuery } from './slash';
import { withWebScheme } from './links';

describe('plain text and emptiness', () => {
  it.each([
    ['<p>Hola <strong>mundo</strong></p>', 'Hola mundo'],
    ['<p>uno</p><p>dos</p>', 'uno dos'],
    ['<p>&nbsp;a&nbsp;&nbsp;b&nbsp;</p>', 'a b'],
    ['<p>Tom &amp; Jerry &lt;3 &#233;xito &#x2713;</p>', 'Tom & Jerry <3 éxito ✓'],
    ['<p>&lt;b&gt;no es etiqueta&lt;/b&gt;</p>', '<b>no es etiqueta</b>'],
    ['<p>&copy; queda</p>', '&copy; queda'],
    ['line\n\n  break', 'line break'],
    ['<p></p>', ''],
  ])('%s → %s', (html, want) => expect(richTextPlain(html)).toBe(want));

  it.each([
    // html, empty (text only), has content (text or image)
    [null, true, false],
    ['', true, false],
    ['<p></p>', true, false],
    ['<p>&nbsp;</p><p> </p>', true, false],
    ['<p><img src="x.png"></p>', true, true],
    ['<P><IMG SRC="x.png"></P>', true, true],
    ['<p>x</p>', false, true],
  ])('%s: empty %s, has content %s', (html, empty, content) => {
    expect(richTextIsEmpty(html)).toBe(empty);
    expect(richTextHasContent(html)).toBe(content);
  });
});

describe('mention extraction', () => {
  it('lists mentions in document order with their kind and name', () => {
    const html =
      '<p><span data-type="mention" class="mention" data-id="u1" data-label="Ana">@Ana</span> y ' +
      '<span data-type="mention" data-id="c1" data-kind="client" data-label="Acme">@Acme</span></p>' +
      '<p>@suelto <span data-type="other" data-id="x">@No</span></p>';
    expect(extractMentions(html)).toEqual([
      { id: 'u1', kind: 'team', name: 'Ana' },
      { id: 'c1', kind: 'client', name: 'Acme' },
    ]);
    expect(extractMentions('')).toEqual([]);
  });
});

describe('slash menu', () => {
  it.each([
    ['/', ''],
    ['/tít', 'tít'],
    ['hola /h2', 'h2'],
    ['hola\u00a0/cita', 'cita'],
    ['/Título_1', 'Título_1'],
    ['palabra/tít', null],
    ['/tít ', null],
    ['/a-b', null],
    ['', null],
  ])('%j → %j', (before, want) => expect(slashQuery(before)).toBe(want));

  it.each([
    ['tít', ['Título 1', 'Título 2', 'Título 3']],
    ['LISTA', ['Lista con viñetas', 'Lista numerada']],
    [
      '',
      [
        'Título 1',
        'Título 2',
        'Título 3',
        'Lista con viñetas',
        'Lista numerada',
        'Cita',
        'Bloque de código',
        'Divisor',
        'Enlace',
      ],
    ],
    ['zzz', []],
  ])('%j lists %j', (query, want) => expect(slashMatches(query).map((c) => c.label)).toEqual(want));
});

describe('mention candidates', () => {
  const people = Array.from({ length: 10 }, (_, i) => ({ id: `u${i}`, label: `Ana ${i}`, kind: 'team' }));
  it('keeps the host order, ignores case and shows at most eight', () => {
    expect(mentionMatches(people, 'ANA').map((c) => c.id)).toEqual(people.slice(0, 8).map((c) => c.id));
    expect(mentionMatches(people, 'a 9')).toEqual([people[9]]);
    expect(mentionMatches([], '')).toEqual([]);
  });
});

describe('images and links', () => {
  const MB = 1024 * 1024;
  it('refuses each dropped image over 2 MB by name and keeps the rest in order', () => {
    const files = [
      { name: 'a.png', type: 'image/png', size: 1 * MB },
      { name: 'b.jpg', type: 'image/jpeg', size: 3 * MB },
      { name: 'notas.txt', type: 'text/plain', size: 10 },
      { name: 'c.webp', type: 'image/webp', size: 2 * MB },
    ];
    const { accepted, refused } = dropImages(files);
    expect(accepted.map((f) => f.name)).toEqual(['a.png', 'c.webp']);
    expect(refused).toEqual(['"b.jpg" supera el límite de 2 MB.']);
  });

  it.each([
    ['ejemplo.com', 'https://ejemplo.com'],
    ['http://ejemplo.com', 'http://ejemplo.com'],
    ['HTTPS://ejemplo.com', 'HTTPS://ejemplo.com'],
    ['javascript:alert(1)', 'https://javascript:alert(1)'],
  ])('the link prompt answer %s becomes %s', (answer, want) => expect(withWebScheme(answer)).toBe(want));
});
