import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import { standardModel } from './model';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

const roundTrip = (html: string, mentions = false) => {
  editor = new Editor({ extensions: standardModel({ mentions }), content: html });
  return editor.getHTML();
};

describe('stored form', () => {
  it.each([
    ['', '<p></p>'],
    ['<p>uno <strong>dos</strong> <em>tres</em> <s>cuatro</s> <code>x</code> <u>y</u></p>', null],
    ['<h2>Pregunta</h2><p>texto</p>', null],
    ['<h5>cinco</h5><p></p>', null],
    ['<ol start="3"><li><p>tres</p></li></ol><p></p>', null],
    ['<ol><li><p>uno</p></li></ol><p></p>', null],
    ['<pre><code class="language-js">let a;</code></pre><p></p>', null],
    ['<blockquote><p>cita</p></blockquote><hr><p></p>', null],
    ['<img src="https://x.test/a.png" alt="a"><p></p>', '<img src="https://x.test/a.png" alt="a"><p></p>'],
    ['<div href="https://x.test" mode="embed" size="large" data-link-block=""></div><p></p>', null],
    [
      '<div data-link-block=""></div><p></p>',
      '<div href="" mode="card" size="medium" data-link-block=""></div><p></p>',
    ],
  ])('%s is stored as written (or as shown)', (html, want) => expect(roundTrip(html)).toBe(want ?? html));

  it.each([
    [
      '<p><a href="https://a.test">a</a></p>',
      '<p><a target="_blank" rel="noreferrer" href="https://a.test">a</a></p>',
    ],
    [
      '<p><a href="mailto:x@a.test">m</a></p>',
      '<p><a target="_blank" rel="noreferrer" href="mailto:x@a.test">m</a></p>',
    ],
    ['<p><a href="/relativo">r</a></p>', '<p><a target="_blank" rel="noreferrer" href="/relativo">r</a></p>'],
    ['<p><a href="javascript:alert(1)">x</a></p>', '<p>x</p>'],
    ['<p><a href="JaVaScRiPt:alert(1)">x</a></p>', '<p>x</p>'],
    ['<p><a href="data:text/html,hola">x</a></p>', '<p>x</p>'],
    ['<p><a href="vbscript:x">x</a></p>', '<p>x</p>'],
  ])('link %s', (html, want) => expect(roundTrip(html)).toBe(want));

  it.each([
    '<img src="data:image/png;base64,AAAA">',
    '<img src="DATA:image/png;base64,AAAA">',
    '<img src=" data:image/png;base64,AAAA">',
    '<img src="javascript:alert(1)">',
  ])('refuses the image %s', (html) => expect(roundTrip(html)).toBe('<p></p>'));

  it('refuses a link block whose address has a refused scheme', () => {
    expect(roundTrip('<div href="javascript:alert(1)" mode="embed" data-link-block=""></div><p></p>')).toBe(
      '<div href="" mode="embed" size="medium" data-link-block=""></div><p></p>',
    );
  });

  it('drops what the model does not know but keeps its text', () => {
    expect(
      roundTrip('<p>a<script>alert(1)</script></p><div onclick="x()">b</div><p style="color:red">c</p>'),
    ).toBe('<p>a</p><p>b</p><p>c</p>');
  });

  it('keeps mentions only when the host supplies candidates', () => {
    const html =
      '<p><span class="mention" data-type="mention" data-id="c1" data-label="Acme" data-mention-suggestion-char="@" data-kind="client">@Acme</span> y ' +
      '<span class="mention" data-type="mention" data-id="u1" data-label="Ana" data-mention-suggestion-char="@">@Ana</span></p>';
    expect(roundTrip(html, true)).toBe(html);
    expect(roundTrip(html, false)).toBe('<p>@Acme y @Ana</p>');
  });
});
