import { CONTENT_VERSION } from './types';
import type { EditorDocument, EditorNode } from './types';

export { CONTENT_VERSION };

/** Every node type a note's document may hold, in registry order. */
export const SUPPORTED_NODE_TYPES: ReadonlySet<string> = new Set([
  'doc',
  'paragraph',
  'text',
  'heading',
  'bulletList',
  'orderedList',
  'listItem',
  'taskList',
  'taskItem',
  'blockquote',
  'codeBlock',
  'horizontalRule',
  'hardBreak',
  'image',
  'table',
  'tableRow',
  'tableHeader',
  'tableCell',
]);

/** Every mark type a note's document may hold, in registry order. */
export const SUPPORTED_MARK_TYPES: ReadonlySet<string> = new Set([
  'bold',
  'italic',
  'strike',
  'code',
  'link',
]);

const CELL_ATTRS = { colspan: 1, rowspan: 1, colwidth: null };

/** Attribute defaults per node and mark type; types without attributes are absent. */
export const ATTRIBUTE_DEFAULTS: Readonly<Record<string, Readonly<Record<string, unknown>>>> = {
  heading: { level: 1 },
  orderedList: { start: 1, type: null },
  taskItem: { checked: false },
  codeBlock: { language: null },
  image: { attachmentId: null, alt: null, widthPercent: 100 },
  tableHeader: CELL_ATTRS,
  tableCell: CELL_ATTRS,
  link: { href: null, target: '_blank', rel: 'noopener noreferrer nofollow', class: null },
};

/** A fresh document of one empty paragraph. */
export function emptyDocument(): EditorDocument {
  return { type: 'doc', content: [{ type: 'paragraph' }] };
}

/** One paragraph per line; the fallback for HTML that cannot be parsed. */
export function documentFromPlainText(text: string): EditorDocument {
  const lines = text.split(/\r?\n/);
  return {
    type: 'doc',
    content: lines.map((line) =>
      line.length > 0
        ? { type: 'paragraph', content: [{ type: 'text', text: line }] }
        : { type: 'paragraph' },
    ),
  };
}

const LINE_ENDING_TYPES = new Set([
  'paragraph',
  'heading',
  'listItem',
  'taskItem',
  'blockquote',
  'codeBlock',
  'tableCell',
  'tableHeader',
]);

/** The plain text the in-browser store keeps beside a document and searches in. */
export function derivePlainText(doc?: EditorDocument | EditorNode | null): string {
  if (!doc) return '';
  const pieces: string[] = [];
  // Explicit stack: stored documents are checked for depth, but this must not
  // overflow on anything a caller hands it.
  type Frame = { node: unknown; after: boolean };
  const stack: Frame[] = [{ node: doc, after: false }];
  while (stack.length > 0) {
    const frame = stack.pop()!;
    const node = frame.node;
    if (!node || typeof node !== 'object') continue;
    const n = node as EditorNode;
    if (frame.after) {
      if (LINE_ENDING_TYPES.has(n.type)) pieces.push('\n');
      continue;
    }
    if (n.type === 'text' && typeof n.text === 'string') pieces.push(n.text);
    else if (n.type === 'hardBreak') pieces.push(' ');
    stack.push({ node, after: true });
    if (Array.isArray(n.content)) {
      for (let i = n.content.length - 1; i >= 0; i--)
        stack.push({ node: n.content[i], after: false });
    }
  }
  return pieces
    .join('')
    .replace(/[ \t]+/g, ' ')
    .replace(/\n{2,}/g, '\n')
    .trim();
}

/** One line of at most `maxLength` UTF-16 units, ending in "…" when cut. */
export function derivePreview(plainText: string, maxLength = 160): string {
  const line = plainText.replace(/\s+/g, ' ').trim();
  if (line.length <= maxLength) return line;
  let cut = line.slice(0, Math.max(0, maxLength - 1));
  // Never leave half of a surrogate pair at the end.
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return `${cut.trimEnd()}…`;
}

export interface DocumentValidation {
  ok: boolean;
  errors: string[];
}

/** Checks node and mark types, nesting depth and the shape of `content`; attributes are not checked. */
export function validateDocument(value: unknown, maxDepth = 60): DocumentValidation {
  if (value === null || typeof value !== 'object')
    return { ok: false, errors: ['Document is not an object'] };
  const rootType = (value as { type?: unknown }).type;
  if (rootType !== 'doc')
    return { ok: false, errors: [`Root node must be "doc", got "${String(rootType)}"`] };

  const errors: string[] = [];
  const visit = (node: unknown, depth: number): void => {
    if (depth > maxDepth) {
      errors.push('Document nesting exceeds maximum depth');
      return;
    }
    const type =
      node !== null && typeof node === 'object' ? (node as { type?: unknown }).type : undefined;
    if (typeof type !== 'string') {
      errors.push('Encountered a node without a string type');
      return;
    }
    const n = node as { marks?: unknown; content?: unknown };
    if (!SUPPORTED_NODE_TYPES.has(type)) errors.push(`Unsupported node type: ${type}`);
    if (n.marks !== undefined) {
      if (!Array.isArray(n.marks)) {
        errors.push(`Node "${type}" has non-array marks`);
      } else {
        for (const mark of n.marks) {
          const markType =
            mark !== null && typeof mark === 'object'
              ? (mark as { type?: unknown }).type
              : undefined;
          if (typeof markType !== 'string') errors.push('Encountered a mark without a string type');
          else if (!SUPPORTED_MARK_TYPES.has(markType))
            errors.push(`Unsupported mark type: ${markType}`);
        }
      }
    }
    if (n.content !== undefined) {
      if (!Array.isArray(n.content)) errors.push(`Node "${type}" has non-array content`);
      else for (const child of n.content) visit(child, depth + 1);
    }
  };
  visit(value, 0);
  return { ok: errors.length === 0, errors };
}
