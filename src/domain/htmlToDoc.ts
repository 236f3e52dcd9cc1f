import { documentFromPlainText } from './editorSchema';
import type { EditorDocument, EditorMark, EditorNode } from './types';

export interface HtmlImport {
  doc: EditorDocument;
  warnings: string[];
}

// Relative links resolve against a host that can never be reached.
const LINK_BASE = 'https://vexalune.invalid/';
const SAFE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

function isSafeHref(href: string): boolean {
  try {
    return SAFE_SCHEMES.has(new URL(href, LINK_BASE).protocol);
  } catch {
    return false;
  }
}

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

class Converter {
  readonly warnings: string[] = [];

  blocks(body: Element): EditorNode[] {
    const blocks: EditorNode[] = [];
    for (const child of Array.from(body.childNodes)) {
      const block = this.block(child);
      if (block) blocks.push(block);
    }
    return blocks;
  }

  private block(node: ChildNode): EditorNode | null {
    if (node.nodeType === TEXT_NODE) {
      const text = node.textContent ?? '';
      if (text.trim() === '') return null;
      return { type: 'paragraph', content: [{ type: 'text', text }] };
    }
    if (node.nodeType !== ELEMENT_NODE) return null;
    const element = node as Element;
    const tag = element.tagName.toLowerCase();
    switch (tag) {
      case 'p':
      case 'div':
        return paragraphOf(this.inline(element, []));
      case 'h1':
      case 'h2':
      case 'h3':
      case 'h4':
      case 'h5':
      case 'h6': {
        const level = Math.min(3, Number(tag.slice(1)));
        const content = this.inline(element, []);
        return content.length > 0
          ? { type: 'heading', attrs: { level }, content }
          : { type: 'heading', attrs: { level } };
      }
      case 'ul':
        return { type: 'bulletList', content: this.listItems(element) };
      case 'ol':
        return { type: 'orderedList', content: this.listItems(element) };
      case 'blockquote':
        return { type: 'blockquote', content: [paragraphOf(this.inline(element, []))] };
      case 'pre': {
        const text = element.textContent ?? '';
        return text.length > 0
          ? { type: 'codeBlock', content: [{ type: 'text', text }] }
          : { type: 'codeBlock' };
      }
      case 'br':
        return { type: 'paragraph' };
      case 'script':
      case 'style':
        this.warnings.push(`Removed <${tag}> during import`);
        return null;
      case 'img':
        return null;
      default: {
        const content = this.inline(element, []);
        return content.length > 0 ? paragraphOf(content) : null;
      }
    }
  }

  private listItems(list: Element): EditorNode[] {
    const items: EditorNode[] = [];
    for (const child of Array.from(list.children)) {
      if (child.tagName.toLowerCase() !== 'li') continue;
      items.push({ type: 'listItem', content: [paragraphOf(this.inline(child, []))] });
    }
    return items.length > 0 ? items : [{ type: 'listItem', content: [{ type: 'paragraph' }] }];
  }

  private inline(element: Element, marks: EditorMark[]): EditorNode[] {
    const out: EditorNode[] = [];
    for (const child of Array.from(element.childNodes)) {
      if (child.nodeType === TEXT_NODE) {
        const text = child.textContent ?? '';
        if (text.length === 0) continue;
        out.push(
          marks.length > 0
            ? { type: 'text', text, marks: marks.map((m) => ({ ...m })) }
            : { type: 'text', text },
        );
        continue;
      }
      if (child.nodeType !== ELEMENT_NODE) continue;
      const el = child as Element;
      const tag = el.tagName.toLowerCase();
      if (tag === 'br') {
        out.push({ type: 'hardBreak' });
        continue;
      }
      if (tag === 'script' || tag === 'style') {
        this.warnings.push(`Removed <${tag}> during import`);
        continue;
      }
      if (tag === 'img') {
        this.warnings.push(
          'Dropped an inline image reference during import (external images are not fetched)',
        );
        continue;
      }
      let added: EditorMark | null = null;
      if (tag === 'b' || tag === 'strong') added = { type: 'bold' };
      else if (tag === 'i' || tag === 'em') added = { type: 'italic' };
      else if (tag === 's' || tag === 'strike' || tag === 'del') added = { type: 'strike' };
      else if (tag === 'code') added = { type: 'code' };
      else if (tag === 'a') {
        const href = el.getAttribute('href') ?? '';
        if (href !== '' && isSafeHref(href)) added = { type: 'link', attrs: { href } };
        else if (href !== '') this.warnings.push(`Dropped unsafe link: ${href}`);
      }
      const inForce =
        added && !marks.some((m) => m.type === added!.type) ? [...marks, added] : marks;
      out.push(...this.inline(el, inForce));
    }
    return out;
  }
}

function paragraphOf(content: EditorNode[]): EditorNode {
  return content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
}

/** Turns untrusted HTML into a document of supported nodes and marks; scripts never run. */
export function htmlToDoc(html: string): HtmlImport {
  if (typeof DOMParser === 'undefined') {
    return {
      doc: documentFromPlainText(html.replace(/<[^>]*>/g, '')),
      warnings: ['DOMParser unavailable; imported as plain text'],
    };
  }
  const parsed = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html');
  const converter = new Converter();
  const blocks = converter.blocks(parsed.body);
  return {
    doc: { type: 'doc', content: blocks.length > 0 ? blocks : [{ type: 'paragraph' }] },
    warnings: converter.warnings,
  };
}
