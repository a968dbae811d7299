import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import { standardModel } from './model';
import {
  linkBlockToLink,
  runLinkCommand,
  runSlashCommand,
  showLinkAsBlock,
  showLinkAsUrl,
  slashAt,
} from './commands';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function open(html: string, select?: { from: number; to?: number }) {
  editor = new Editor({ extensions: standardModel(), content: html });
  if (select) editor.commands.setTextSelection({ from: select.from, to: select.to ?? select.from });
  return editor;
}

const answer = (text: string | null) => {
  const asked: string[] = [];
  const ask = (question: string, current: string) => {
    asked.push(`${question}|${current}`);
    return text;
  };
  return { ask, asked };
};

const link = (href: string, text = href) => `<a target="_blank" rel="noreferrer" href="${href}">${text}</a>`;

describe('link command', () => {
  it.each([
    ['ejemplo.com', `<p>Ver ${link('https://ejemplo.com')} ya</p>`],
    ['http://ejemplo.com', `<p>Ver ${link('http://ejemplo.com')} ya</p>`],
  ])('with no selection inserts the address %s as a link and a blank', (typed, want) => {
    const e = open('<p>Ver ya</p>', { from: 5 });
    const { ask, asked } = answer(typed);
    runLinkCommand(e, ask);
    expect(asked).toEqual(['URL del enlace:|']);
    expect(e.getHTML()).toBe(want);
  });

  it('treats a cursor one character before a link as outside it', () => {
    const e = open(`<p>a b${link('https://uno.test', 'x')}</p>`, { from: 3 });
    const { ask, asked } = answer('nuevo.test');
    runLinkCommand(e, ask);
    expect(asked).toEqual(['URL del enlace:|']);
    expect(e.getHTML()).toBe(`<p>a ${link('https://nuevo.test')} b${link('https://uno.test', 'x')}</p>`);
  });

  it('links the selected text', () => {
    const e = open('<p>Ver sitio</p>', { from: 5, to: 10 });
    runLinkCommand(e, answer('sitio.test').ask);
    expect(e.getHTML()).toBe(`<p>Ver ${link('https://sitio.test', 'sitio')}</p>`);
  });

  it('offers the current target, changes it on the whole link, and removes it with an empty answer', () => {
    const e = open(`<p>a ${link('https://uno.test', 'enlace')} b</p>`, { from: 5 });
    const { ask, asked } = answer('https://dos.test');
    runLinkCommand(e, ask);
    expect(asked).toEqual(['URL del enlace:|https://uno.test']);
    expect(e.getHTML()).toBe(`<p>a ${link('https://dos.test', 'enlace')} b</p>`);

    e.commands.setTextSelection(6);
    runLinkCommand(e, answer('  ').ask);
    expect(e.getHTML()).toBe('<p>a enlace b</p>');
  });

  it('does nothing when cancelled', () => {
    const html = `<p>a ${link('https://uno.test', 'enlace')}</p>`;
    const e = open(html, { from: 5 });
    runLinkCommand(e, answer(null).ask);
    expect(e.getHTML()).toBe(html);
  });
});

describe('link display conversions', () => {
  it('"URL" shows the address as the text', () => {
    const e = open(`<p>${link('https://uno.test', 'Mi sitio')}</p>`, { from: 3 });
    showLinkAsUrl(e);
    expect(e.getHTML()).toBe(`<p>${link('https://uno.test')}</p>`);
  });

  it('a card and back gives a link whose text is the address', () => {
    const e = open(`<p>${link('https://uno.test', 'Mi sitio')}</p>`, { from: 3 });
    showLinkAsBlock(e, 'card');
    expect(e.getHTML()).toContain(
      '<div href="https://uno.test" mode="card" size="medium" data-link-block=""></div>',
    );
    let pos = -1;
    e.state.doc.descendants((node, at) => {
      if (node.type.name === 'linkBlock') pos = at;
    });
    linkBlockToLink(e, pos);
    expect(e.getHTML()).not.toContain('data-link-block');
    expect(e.getHTML()).toContain(`<p>${link('https://uno.test')}</p>`);
    expect(e.getHTML()).not.toContain('Mi sitio');
  });
});

describe('slash commands', () => {
  it('runs in a paragraph, removing the slash and the query first', () => {
    const e = open('<p>/tít</p>', { from: 5 });
    const slash = slashAt(e);
    expect(slash).toEqual({ query: 'tít', from: 1, to: 5 });
    runSlashCommand(e, slash!, 'h2');
    expect(e.getHTML()).toBe('<h2></h2><p></p>');
  });

  it('keeps the text before the slash', () => {
    const e = open('<p>Pregunta /lista</p>', { from: 16 });
    runSlashCommand(e, slashAt(e)!, 'ul');
    expect(e.getHTML()).toBe('<ul><li><p>Pregunta </p></li></ul><p></p>');
  });

  it.each([
    ['inside a word', '<p>palabra/tít</p>', 12],
    ['in a heading', '<h2>/tít</h2>', 5],
  ])('opens no menu %s', (_case, html, at) => {
    expect(slashAt(open(html, { from: at }))).toBeNull();
  });

  it('opens no menu over a selection', () => {
    expect(slashAt(open('<p>/tít</p>', { from: 1, to: 5 }))).toBeNull();
  });
});
