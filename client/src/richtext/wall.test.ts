import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import { runWallLinkCommand, wallCommands, wallModel } from './wall';
import { sanitizeWallRichText, wallStyle } from './sanitize';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const open = (html: string) => {
  editor = new Editor({ extensions: wallModel(), content: html });
  return editor;
};

// The test DOM rewrites style values (#dc2626 becomes rgb(220, 38, 38)), so what is stored is read
// back through the DOM rather than compared as text.
const stored = (e: Editor) => new DOMParser().parseFromString(e.getHTML(), 'text/html').body;

describe('wall text', () => {
  it('keeps colour, highlight, underline, alignment and the wall link form', () => {
    const body = stored(
      open(
        '<p style="text-align: center"><span style="color: #dc2626">rojo</span> <u>sub</u> ' +
          '<mark data-color="border" style="background-color: border; color: inherit">borde</mark></p>' +
          '<h2 style="text-align: left">izq</h2><p>sin alinear <a href="https://x.test">x</a></p>',
      ),
    );
    const [centred, plain] = body.querySelectorAll('p');
    expect(centred.style.textAlign).toBe('center');
    expect(centred.querySelector('span')?.style.color).toBe('rgb(220, 38, 38)');
    expect(centred.querySelector('u')?.textContent).toBe('sub');
    const mark = centred.querySelector('mark')!;
    expect([mark.getAttribute('data-color'), mark.style.color]).toEqual(['border', 'inherit']);
    expect(body.querySelector('h2')?.style.textAlign).toBe('left');
    expect(plain.hasAttribute('style')).toBe(false);
    expect(plain.querySelector('a')?.getAttribute('rel')).toBe('noopener noreferrer nofollow');
  });

  it('never keeps a colour and a highlight together', () => {
    const e = open('<p>texto</p>');
    e.commands.selectAll();
    wallCommands.highlight(e, '#fef08a');
    wallCommands.color(e, '#dc2626');
    expect(stored(e).querySelector('mark')).toBeNull();
    expect(stored(e).querySelector('span')?.style.color).toBe('rgb(220, 38, 38)');

    e.commands.selectAll();
    wallCommands.highlight(e, '#fef08a');
    expect(stored(e).querySelector('span')).toBeNull();
    expect(stored(e).querySelector('mark')?.getAttribute('data-color')).toBe('#fef08a');

    e.commands.selectAll();
    wallCommands.clearColors(e);
    expect(e.getHTML()).toBe('<p>texto</p>');
  });

  it('sets the link target exactly as typed', () => {
    const e = open('<p>sitio</p>');
    e.commands.setTextSelection({ from: 1, to: 6 });
    runWallLinkCommand(e, () => 'ejemplo.com');
    expect(stored(e).querySelector('a')?.getAttribute('href')).toBe('ejemplo.com');
  });
});

describe('wall sanitiser', () => {
  it.each([
    [
      '<p style="text-align: center"><span style="color: #dc2626">a</span></p>',
      '<p style="text-align: center"><span style="color: #dc2626">a</span></p>',
    ],
    [
      '<mark data-color="#fef08a" style="background-color: #fef08a; color: inherit">m</mark>',
      '<mark data-color="#fef08a" style="background-color: #fef08a; color: inherit">m</mark>',
    ],
    ['<p style="position: fixed; color: red">a</p>', '<p style="color: red">a</p>'],
    ['<p style="background-image: url(https://x.test/t.png)">a</p>', '<p>a</p>'],
    ['<p style="color: url(javascript:alert(1))">a</p>', '<p>a</p>'],
    ['<p style="color: red; background-color: expression(alert(1))">a</p>', '<p style="color: red">a</p>'],
    ['<p onclick="x()">a<script>alert(1)</script></p>', '<p>a</p>'],
  ])('%s → %s', (html, want) => expect(sanitizeWallRichText(html)).toBe(want));

  it('keeps only the wall declarations with plain values', () => {
    expect(wallStyle('COLOR: Red; text-align:right; font-size: 40px; color: a:b')).toBe(
      'color: Red; text-align: right',
    );
  });
});
