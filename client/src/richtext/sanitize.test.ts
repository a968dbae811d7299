import { describe, expect, it } from 'vitest';
import { sanitizeRichText } from './sanitize';
import { isLinkAllowed } from './links';

describe('rich text sanitiser', () => {
  it.each([
    ['', ''],
    ['<p>Hola <strong>mundo</strong></p>', '<p>Hola <strong>mundo</strong></p>'],
    ['<div>texto</div>', 'texto'],
    ['<p>a<script>alert(1)</script>b</p>', '<p>ab</p>'],
    ['<p>a<iframe src="https://x.test">dentro</iframe>b</p>', '<p>ab</p>'],
    ['<style>p{color:red}</style><p>x</p>', '<p>x</p>'],
    ['<form action="https://x.test"><p>campo</p></form>', '<p>campo</p>'],
    ['<p onclick="alert(1)" style="color:red">x</p>', '<p>x</p>'],
    ['<img src="x.png" onerror="alert(1)" onload="alert(2)">', '<img src="x.png">'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href="java\tscript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href=" JAVASCRIPT:alert(1)">x</a>', '<a>x</a>'],
    ['<a href="vbscript:x">x</a>', '<a>x</a>'],
    ['<a href="ftp://x.test">x</a>', '<a>x</a>'],
    ['<img src="data:image/png;base64,AAAA">', '<img>'],
    ['<img src="data:image/svg+xml,<svg onload=alert(1)>">', '<img>'],
    [
      '<a href="https://x.test" target="_blank" rel="noreferrer">x</a>',
      '<a href="https://x.test" target="_blank" rel="noreferrer">x</a>',
    ],
    ['<a href="mailto:a@x.test">m</a> <a href="tel:+34">t</a> <a href="/rel">r</a>', null],
    ['<svg><script>alert(1)</script></svg><p>x</p>', '<p>x</p>'],
    ['<math><mi>x</mi></math><p>y</p>', '<p>y</p>'],
    ['<object data="x.swf">o</object><embed src="x.swf"><p>z</p>', '<p>z</p>'],
    ['<h4>cuatro</h4><h1>uno</h1>', 'cuatro<h1>uno</h1>'],
    ['<div href="https://x.test" mode="card" size="medium" data-link-block=""></div><p>a</p>', '<p>a</p>'],
    ['<mark data-color="#ff0">x</mark><span style="color:red">y</span>', 'x<span>y</span>'],
    [
      '<span data-type="mention" class="mention" data-id="u1" data-label="Ana" data-kind="client" data-mention-suggestion-char="@">@Ana</span>',
      null,
    ],
  ])('%s → %s', (html, want) => expect(sanitizeRichText(html)).toBe(want ?? html));

  it('leaves images out when asked', () => {
    expect(sanitizeRichText('<p>a<img src="https://x.test/a.png">b</p>', { images: false })).toBe(
      '<p>ab</p>',
    );
    expect(sanitizeRichText(null)).toBe('');
  });
});

describe('link scheme rule', () => {
  it.each([
    ['https://x.test', true],
    ['http://x.test', true],
    ['ftp://x.test', true],
    ['ftps://x.test', true],
    ['mailto:a@x.test', true],
    ['tel:+34600', true],
    ['callto:ana', true],
    ['sms:+34600', true],
    ['cid:parte', true],
    ['xmpp:ana@x.test', true],
    ['/relativo', true],
    ['x.test/pagina', true],
    ['#ancla', true],
    ['javascript:alert(1)', false],
    ['JavaScript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['vbscript:x', false],
    ['file:///etc/passwd', false],
    ['', false],
  ])('%s allowed: %s', (href, want) => expect(isLinkAllowed(href)).toBe(want));
});
