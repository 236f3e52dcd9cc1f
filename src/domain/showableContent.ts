import {
  ATTRIBUTE_DEFAULTS,
  derivePlainText,
  documentFromPlainText,
  SUPPORTED_MARK_TYPES,
  SUPPORTED_NODE_TYPES,
} from './editorSchema';
import type { EditorDocument, EditorNode } from './types';

const BLOCKS = [
  'paragraph',
  'heading',
  'bulletList',
  'orderedList',
  'taskList',
  'blockquote',
  'codeBlock',
  'horizontalRule',
  'image',
  'table',
];
const INLINE = ['text', 'hardBreak'];

/** Which node types each node type may hold as children; leaves hold none. */
export const CHILD_TYPES: Readonly<Record<string, ReadonlySet<string>>> = Object.fromEntries(
  Object.entries({
    doc: BLOCKS,
    paragraph: INLINE,
    text: [],
    heading: INLINE,
    bulletList: ['listItem'],
    orderedList: ['listItem'],
    listItem: BLOCKS,
    taskList: ['taskItem'],
    taskItem: BLOCKS,
    blockquote: BLOCKS,
    codeBlock: ['text'],
    horizontalRule: [],
    hardBreak: [],
    image: [],
    table: ['tableRow'],
    tableRow: ['tableCell', 'tableHeader'],
    tableHeader: BLOCKS,
    tableCell: BLOCKS,
  }).map(([type, children]) => [type, new Set(children)]),
);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function unknownAttribute(attrs: unknown, owner: string, kind: string): string | null {
  if (attrs === undefined) return null;
  if (!isRecord(attrs)) return `The attributes of ${kind} "${owner}" are not an object`;
  const known = ATTRIBUTE_DEFAULTS[owner] ?? {};
  for (const name of Object.keys(attrs)) {
    if (!(name in known)) return `Unsupported attribute "${name}" on ${kind} "${owner}"`;
  }
  return null;
}

function markProblem(marks: unknown, owner: string): string | null {
  if (marks === undefined) return null;
  if (!Array.isArray(marks)) return `Node "${owner}" has marks that are not a list`;
  for (const mark of marks) {
    const type = isRecord(mark) ? mark.type : undefined;
    if (typeof type !== 'string') return 'A mark without a type';
    if (!SUPPORTED_MARK_TYPES.has(type)) return `Unsupported mark type: ${type}`;
    const attrs = unknownAttribute(mark.attrs, type, 'mark');
    if (attrs) return attrs;
  }
  return null;
}

/**
 * Why the note editor cannot show this stored content and keep it as it is,
 * or null when it can: the editor would drop or refuse anything outside the
 * document model (an unknown node, mark or attribute, a node where its parent
 * holds no such node, a text node without text, content that is no document),
 * so the first edit would save over it.
 */
export function unshowableReason(content: unknown): string | null {
  if (!isRecord(content)) return 'The content is not a document';
  if (content.type !== 'doc') return `The content's root is not a document`;
  // An explicit stack: stored documents may nest deeper than the call stack allows.
  const stack: Array<{ node: unknown; parent: string | null }> = [{ node: content, parent: null }];
  while (stack.length > 0) {
    const { node, parent } = stack.pop()!;
    if (!isRecord(node) || typeof node.type !== 'string') return 'A node without a type';
    const type = node.type;
    if (!SUPPORTED_NODE_TYPES.has(type)) return `Unsupported node type: ${type}`;
    if (parent !== null && !CHILD_TYPES[parent]!.has(type))
      return `A "${parent}" node cannot hold a "${type}" node`;
    if (type === 'text' && (typeof node.text !== 'string' || node.text === ''))
      return 'A text node without text';
    const problem = unknownAttribute(node.attrs, type, 'node') ?? markProblem(node.marks, type);
    if (problem) return problem;
    if (node.content === undefined) continue;
    if (!Array.isArray(node.content)) return `Node "${type}" has content that is not a list`;
    for (const child of node.content) stack.push({ node: child, parent: type });
  }
  return null;
}

function knownAttributes(attrs: unknown, owner: string): Record<string, unknown> | undefined {
  const known = ATTRIBUTE_DEFAULTS[owner];
  if (!known || !isRecord(attrs)) return undefined;
  return Object.fromEntries(Object.entries(attrs).filter(([name]) => name in known));
}

function knownMarks(marks: unknown): EditorNode['marks'] {
  if (!Array.isArray(marks)) return undefined;
  const kept = marks.flatMap((mark) => {
    if (!isRecord(mark) || typeof mark.type !== 'string' || !SUPPORTED_MARK_TYPES.has(mark.type))
      return [];
    const attrs = knownAttributes(mark.attrs, mark.type);
    return [attrs ? { type: mark.type, attrs } : { type: mark.type }];
  });
  return kept.length > 0 ? kept : undefined;
}

/** The text of anything held where it cannot stand, for a parent that takes it as text. */
function asText(node: unknown, parent: string): EditorNode[] {
  const text =
    typeof node === 'string' ? node : isRecord(node) ? derivePlainText(node as never) : '';
  if (text === '') return [];
  if (CHILD_TYPES[parent]!.has('text')) return [{ type: 'text', text: text.replace(/\n/g, ' ') }];
  if (CHILD_TYPES[parent]!.has('paragraph')) return documentFromPlainText(text).content ?? [];
  return [];
}

function readableChildren(children: unknown, parent: string, depth: number): EditorNode[] {
  if (!Array.isArray(children) || depth > 200) return [];
  return children.flatMap((child): EditorNode[] => {
    const type = isRecord(child) ? child.type : undefined;
    if (typeof type !== 'string' || !CHILD_TYPES[parent]!.has(type)) return asText(child, parent);
    if (type === 'text')
      return typeof child!.text === 'string' && child!.text !== ''
        ? [{ type, text: child!.text, marks: knownMarks(child!.marks) }]
        : [];
    const node: EditorNode = { type };
    const attrs = knownAttributes(child!.attrs, type);
    if (attrs) node.attrs = attrs;
    const content = readableChildren(child!.content, type, depth + 1);
    if (content.length > 0) node.content = content;
    return [node];
  });
}

function withoutUndefined(node: EditorNode): EditorNode {
  return JSON.parse(JSON.stringify(node)) as EditorNode;
}

/**
 * What the editor shows, read-only, of content it cannot show faithfully:
 * the parts it knows, and the text of the parts it does not. Content it can
 * show is answered unchanged.
 */
export function readableDocument(content: unknown): EditorDocument {
  if (unshowableReason(content) === null) return content as EditorDocument;
  if (typeof content === 'string') return documentFromPlainText(content);
  if (!isRecord(content)) return documentFromPlainText(JSON.stringify(content) ?? '');
  const blocks = readableChildren(content.content, 'doc', 0);
  const readable = withoutUndefined({
    type: 'doc',
    content: blocks.length > 0 ? blocks : [{ type: 'paragraph' }],
  }) as EditorDocument;
  return unshowableReason(readable) === null
    ? readable
    : documentFromPlainText(derivePlainText(content as never));
}
