import type { EditorDocument, EditorMark, EditorNode } from './types';

/** Escapes text and attribute values; attributes are always written in double quotes. */
export function esc(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

const SAFE_EXPORT_HREF = /^(https?|mailto):/i;

function attrsOf(node: EditorNode | EditorMark): Record<string, unknown> {
  return node.attrs && typeof node.attrs === 'object' ? node.attrs : {};
}

function wrapMark(html: string, mark: EditorMark): string {
  switch (mark?.type) {
    case 'bold':
      return `<strong>${html}</strong>`;
    case 'italic':
      return `<em>${html}</em>`;
    case 'strike':
      return `<s>${html}</s>`;
    case 'code':
      return `<code>${html}</code>`;
    case 'link': {
      const href = attrsOf(mark).href;
      if (typeof href === 'string' && SAFE_EXPORT_HREF.test(href)) {
        return `<a href="${esc(href)}" rel="noopener noreferrer">${html}</a>`;
      }
      return html;
    }
    default:
      return html;
  }
}

function headingLevel(level: unknown): number {
  if (level === undefined || typeof level !== 'number' || !Number.isFinite(level)) return 2;
  return Math.min(3, Math.max(1, Math.trunc(level)));
}

function imageHtml(node: EditorNode, imageSrc?: ReadonlyMap<string, string>): string {
  const attrs = attrsOf(node);
  const id = attrs.attachmentId == null ? '' : String(attrs.attachmentId);
  const alt = attrs.alt == null ? '' : String(attrs.alt);
  const width = typeof attrs.widthPercent === 'number' ? attrs.widthPercent : 100;
  let widthHtml = '';
  if (Number.isFinite(width) && width !== 100) {
    const limited = Math.min(100, Math.max(25, width));
    widthHtml = ` data-width-percent="${limited}" style="width:${width}%"`;
  }
  const src = imageSrc?.get(id);
  const srcHtml = src !== undefined ? `src="${esc(src)}" ` : '';
  return `<img ${srcHtml}alt="${esc(alt)}" data-attachment-id="${esc(id)}"${widthHtml}/>`;
}

function childrenHtml(node: EditorNode, imageSrc?: ReadonlyMap<string, string>): string {
  return Array.isArray(node.content)
    ? node.content.map((child) => nodeHtml(child, imageSrc)).join('')
    : '';
}

function codeText(node: EditorNode): string {
  if (!Array.isArray(node.content)) return '';
  return node.content.map((child) => (typeof child?.text === 'string' ? child.text : '')).join('');
}

// The nodes drawn as one element around their content: tag, then attributes.
const WRAPPING_TAGS = new Map<string, readonly [string, string?]>([
  ['paragraph', ['p']],
  ['bulletList', ['ul']],
  ['orderedList', ['ol']],
  ['listItem', ['li']],
  ['taskList', ['ul', ' data-type="taskList"']],
  ['blockquote', ['blockquote']],
  ['table', ['table']],
  ['tableRow', ['tr']],
  ['tableHeader', ['th']],
  ['tableCell', ['td']],
]);

function nodeHtml(node: EditorNode, imageSrc?: ReadonlyMap<string, string>): string {
  if (!node || typeof node !== 'object') return '';
  const inner = () => childrenHtml(node, imageSrc);
  const wrapping = typeof node.type === 'string' ? WRAPPING_TAGS.get(node.type) : undefined;
  if (wrapping) return `<${wrapping.join('')}>${inner()}</${wrapping[0]}>`;
  switch (node.type) {
    case 'text': {
      let html = esc(typeof node.text === 'string' ? node.text : '');
      if (Array.isArray(node.marks)) for (const mark of node.marks) html = wrapMark(html, mark);
      return html;
    }
    case 'heading': {
      const n = headingLevel(attrsOf(node).level);
      return `<h${n}>${inner()}</h${n}>`;
    }
    case 'taskItem': {
      const box =
        attrsOf(node).checked === true
          ? '<input type="checkbox" disabled checked/>'
          : '<input type="checkbox" disabled />';
      return `<li data-type="taskItem">${box} ${inner()}</li>`;
    }
    case 'codeBlock':
      return `<pre><code>${esc(codeText(node))}</code></pre>`;
    case 'horizontalRule':
      return '<hr/>';
    case 'hardBreak':
      return '<br/>';
    case 'image':
      return imageHtml(node, imageSrc);
    default:
      return inner();
  }
}

/** The HTML of a document's content, without a page around it; images take their source only from the map. */
export function docToHtml(
  doc: EditorDocument,
  imageSrc?: ReadonlyMap<string, string> | Record<string, string>,
): string {
  const map =
    imageSrc instanceof Map
      ? imageSrc
      : imageSrc
        ? new Map(Object.entries(imageSrc as Record<string, string>))
        : undefined;
  if (!doc || !Array.isArray(doc.content)) return '';
  return doc.content.map((node) => nodeHtml(node, map)).join('\n');
}

/** A complete standalone page for one note. */
export function noteToHtmlDocument(title: string, bodyHtml: string): string {
  const t = esc(title === '' ? 'Untitled' : title);
  return [
    '<!doctype html>',
    `<html><head><meta charset="utf-8"><title>${t}</title></head>`,
    '<body>',
    `<h1>${t}</h1>`,
    bodyHtml,
    '</body></html>',
  ].join('\n');
}
