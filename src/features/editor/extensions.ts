import { Extension, type AnyExtension } from '@tiptap/core';
import { Plugin } from '@tiptap/pm/state';
import { Link } from '@tiptap/extension-link';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { Placeholder } from '@tiptap/extensions';
import StarterKit from '@tiptap/starter-kit';
import { ImageAttachment } from './ImageAttachment';

/** Link schemes the link command accepts and the HTML export writes. */
export const ALLOWED_LINK_PROTOCOLS = ['http', 'https', 'mailto'] as const;

// Stored documents carry exactly the model's attributes: the link mark has
// no title and table cells no alignment.
function dropAttribute(attrs: unknown, name: string): Record<string, unknown> {
  const copy = { ...((attrs ?? {}) as Record<string, unknown>) };
  delete copy[name];
  return copy;
}

const DocumentLink = Link.extend({
  addAttributes() {
    return dropAttribute(this.parent?.(), 'title');
  },
});

const DocumentTableHeader = TableHeader.extend({
  addAttributes() {
    return dropAttribute(this.parent?.(), 'align');
  },
});

const DocumentTableCell = TableCell.extend({
  addAttributes() {
    return dropAttribute(this.parent?.(), 'align');
  },
});

export interface EditorExtensionOptions {
  placeholder?: string;
  /** Refuses every change of the document, whatever command asks for one. */
  readOnly?: boolean;
}

const KeepDocument = Extension.create({
  name: 'keepDocument',
  addProseMirrorPlugins() {
    return [new Plugin({ filterTransaction: (tr) => !tr.docChanged })];
  },
});

/** The extension list of the note editor; its schema is the stored document model. */
export function createEditorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({
      underline: false,
      link: false,
      // Appending a paragraph after a closing table or image would change a
      // document the user did not edit; the gap cursor reaches that place.
      trailingNode: false,
    }),
    DocumentLink.configure({
      openOnClick: false,
      autolink: true,
      protocols: [],
      isAllowedUri: (url, ctx) => {
        const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(url)?.[1]?.toLowerCase();
        return (
          scheme !== undefined &&
          (ALLOWED_LINK_PROTOCOLS as readonly string[]).includes(scheme) &&
          ctx.defaultValidate(url)
        );
      },
    }),
    TaskList,
    TaskItem.configure({ nested: true }),
    ImageAttachment,
    Table.configure({ resizable: false }),
    TableRow,
    DocumentTableHeader,
    DocumentTableCell,
    Placeholder.configure({ placeholder: options.placeholder ?? 'Start writing…' }),
    ...(options.readOnly ? [KeepDocument] : []),
  ];
}
