// Which link targets the editor keeps, and how a typed address becomes one. No editor code here:
// displays use these rules too, and must not load the editor for them.

/**
 * A link target is kept only with the schemes http, https, ftp, ftps, mailto, tel, callto, sms,
 * cid or xmpp, or with no scheme at all (a relative reference). Anything else, such as
 * "javascript:", is dropped when HTML is parsed. (The editor's link mark applies the same rule.)
 */
const LINK_TARGET = /^(?:(?:https?|ftps?|mailto|tel|callto|sms|cid|xmpp):|[^a-z]|[a-z0-9+.-]+(?:[^a-z+.\-:]|$))/i;

export function isLinkAllowed(href: string | null | undefined): boolean {
  return !!href && LINK_TARGET.test(href.replace(URL_BLANKS, ''));
}

/** The answer of the link prompt as a target: "https://" in front unless it has http(s) already. */
export function withWebScheme(answer: string): string {
  return /^https?:\/\//i.test(answer) ? answer : `https://${answer}`;
}

/** The host name of an address for a card, or the address itself when it cannot be parsed. */
export function siteOf(href: string): string {
  try {
    return new URL(href).hostname || href;
  } catch {
    return href;
  }
}

// Browsers ignore these characters inside a scheme ("java\tscript:").
// eslint-disable-next-line no-control-regex
const URL_BLANKS = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;

/** What a display keeps in `href` and `src`: http:, https:, mailto:, tel:, or no scheme. */
export const DISPLAY_URL = /^(?:(?:https?|mailto|tel):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

export function isDisplayUrl(value: string): boolean {
  return DISPLAY_URL.test(value.replace(URL_BLANKS, ''));
}

/** An image source the editor refuses: inline data, or a script address. */
export function isRefusedImageSrc(src: string): boolean {
  return /^(?:data|javascript|vbscript):/i.test(src.replace(URL_BLANKS, ''));
}
