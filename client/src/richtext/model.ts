// The document model of the standard profile: which nodes and marks exist and how each is
// stored as HTML. Whatever the model does not know is dropped when HTML is parsed.

import { Node, mergeAttributes, type AnyExtension } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import Image from '@tiptap/extension-image';
import Mention from '@tiptap/extension-mention';
import { isLinkAllowed, isRefusedImageSrc } from './links';

export type LinkBlockMode = 'card' | 'embed';
export type LinkBlockSize = 'small' | 'medium' | 'large';

const oneOf = <T extends string>(value: string | null, allowed: readonly T[], fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;

/** An address shown as a card or an embedded page: one indivisible, draggable block. */
export const LinkBlock = Node.create({
  name: 'linkBlock',
  group: 'block',
  atom: true,
  draggable: true,
  selectable: true,
  addAttributes() {
    return {
      // An address the link rule refuses is not kept: it would become a card's link or a frame.
      href: {
        default: '',
        parseHTML: (el) => {
          const href = el.getAttribute('href') ?? '';
          return isLinkAllowed(href) ? href : '';
        },
      },
      mode: { default: 'card', parseHTML: (el) => oneOf(el.getAttribute('mode'), ['card', 'embed'], 'card') },
      size: {
        default: 'medium',
        parseHTML: (el) => oneOf(el.getAttribute('size'), ['small', 'medium', 'large'], 'medium'),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-link-block]' }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-link-block': '' })];
  },
});

/** A person or client named in the text; `kind` is "client" for a client and absent for a member. */
export const MentionNode = Mention.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      kind: {
        default: null,
        parseHTML: (el) => el.getAttribute('data-kind'),
        renderHTML: (attrs) => (attrs.kind ? { 'data-kind': attrs.kind } : {}),
      },
    };
  },
}).configure({ HTMLAttributes: { class: 'mention' } });

/** Images are blocks; inline data and script addresses are refused. */
export const BlockImage = Image.extend({
  parseHTML() {
    return [
      { tag: 'img[src]', getAttrs: (el) => (isRefusedImageSrc(el.getAttribute('src') ?? '') ? false : null) },
    ];
  },
}).configure({ inline: false, allowBase64: false });

/** The text structure; links carry the profile's `rel`. */
export function textKit(profile: 'standard' | 'wall' = 'standard') {
  return StarterKit.configure({
    heading: { levels: [1, 2, 3, 4, 5, 6] },
    link: {
      openOnClick: false,
      autolink: true,
      linkOnPaste: true,
      defaultProtocol: 'https',
      HTMLAttributes: {
        target: '_blank',
        rel: profile === 'wall' ? 'noopener noreferrer nofollow' : 'noreferrer',
      },
      isAllowedUri: (url) => isLinkAllowed(url),
    },
    undoRedo: { depth: 100, newGroupDelay: 500 },
    trailingNode: { node: 'paragraph' },
    dropcursor: { color: '#2563eb', width: 2 },
  });
}

/** Every node and mark of the standard profile; mentions only when the host supplies candidates. */
export function standardModel({ mentions = false } = {}): AnyExtension[] {
  return [textKit(), BlockImage, LinkBlock, ...(mentions ? [MentionNode] : [])];
}
