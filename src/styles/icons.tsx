import type { SVGProps } from 'react';

type IconProps = SVGProps<SVGSVGElement>;

function Icon({ children, ...props }: IconProps) {
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...props}
    >
      {children}
    </svg>
  );
}

export const FolderIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M3.5 7.5a2 2 0 0 1 2-2h3.6l2 2.2h7.4a2 2 0 0 1 2 2v7.8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />
  </Icon>
);
export const AllNotesIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M5 7h14M5 12h14M5 17h9" />
  </Icon>
);
export const InboxIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M4 13.5 6.4 6a2 2 0 0 1 1.9-1.4h7.4A2 2 0 0 1 17.6 6L20 13.5V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z" />
    <path d="M4 13.5h4.5l1.2 2.2h4.6l1.2-2.2H20" />
  </Icon>
);
export const ArchiveIcon = (p: IconProps) => (
  <Icon {...p}>
    <rect x="3.5" y="4.5" width="17" height="4.5" rx="1.2" />
    <path d="M5.5 9v9a2 2 0 0 0 2 2h9a2 2 0 0 0 2-2V9M10 13h4" />
  </Icon>
);
export const TrashIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M4.5 7h15M9.5 7V5.2A1.2 1.2 0 0 1 10.7 4h2.6a1.2 1.2 0 0 1 1.2 1.2V7" />
    <path d="M6.5 7l.8 11.2A2 2 0 0 0 9.3 20h5.4a2 2 0 0 0 2-1.8L17.5 7M10.2 11v5M13.8 11v5" />
  </Icon>
);
export const PlusIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M12 5v14M5 12h14" />
  </Icon>
);
export const BoldIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z" strokeWidth={2.4} />
  </Icon>
);
export const ItalicIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M10 5h8M6 19h8M14.5 5l-5 14" />
  </Icon>
);
export const BulletIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M9.5 7H20M9.5 12H20M9.5 17H20" />
    <circle cx="5" cy="7" r=".9" fill="currentColor" />
    <circle cx="5" cy="12" r=".9" fill="currentColor" />
    <circle cx="5" cy="17" r=".9" fill="currentColor" />
  </Icon>
);
export const OrderedIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M10 7h10M10 12h10M10 17h10M4.5 5.5 6 4.8V9.5M4.3 14.2a1.4 1.4 0 0 1 2.5.8c0 1.2-2.6 2.2-2.6 3.5h2.8" />
  </Icon>
);
export const CheckIcon = (p: IconProps) => (
  <Icon {...p}>
    <rect x="3.5" y="4.5" width="6" height="6" rx="1.3" />
    <path d="m5 7.6 1.2 1.2L8.3 6.5M13 7.5h7.5" />
    <rect x="3.5" y="13.5" width="6" height="6" rx="1.3" />
    <path d="M13 16.5h7.5" />
  </Icon>
);
export const QuoteIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M6 17c2.5-1 3.5-3 3.5-6V7.5H5.5V12h4M14.5 17c2.5-1 3.5-3 3.5-6V7.5h-4V12h4" />
  </Icon>
);
export const LinkIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M10.5 13.5a3.5 3.5 0 0 0 5 0l3-3a3.5 3.5 0 0 0-5-5l-1 1" />
    <path d="M13.5 10.5a3.5 3.5 0 0 0-5 0l-3 3a3.5 3.5 0 0 0 5 5l1-1" />
  </Icon>
);
export const TableIcon = (p: IconProps) => (
  <Icon {...p}>
    <rect x="3.5" y="4.5" width="17" height="15" rx="2" />
    <path d="M3.5 9.5h17M3.5 14.5h17M9.2 4.5v15M14.8 4.5v15" />
  </Icon>
);
export const ImageIcon = (p: IconProps) => (
  <Icon {...p}>
    <rect x="3.5" y="4.5" width="17" height="15" rx="2" />
    <circle cx="9" cy="9.5" r="1.6" />
    <path d="m4 17.5 4.8-4.6 3.4 3.2 2.6-2.4 5.2 4.6" />
  </Icon>
);
export const HeadingIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M6.5 5v14M17.5 5v14M6.5 12h11" />
  </Icon>
);
export const UndoIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M9 7.5 5 11.5l4 4" />
    <path d="M5.5 11.5H15a4 4 0 0 1 0 8h-2" />
  </Icon>
);
export const RedoIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="m15 7.5 4 4-4 4" />
    <path d="M18.5 11.5H9a4 4 0 0 0 0 8h2" />
  </Icon>
);
export const MoreIcon = (p: IconProps) => (
  <Icon {...p}>
    <circle cx="6" cy="12" r="1.1" fill="currentColor" />
    <circle cx="12" cy="12" r="1.1" fill="currentColor" />
    <circle cx="18" cy="12" r="1.1" fill="currentColor" />
  </Icon>
);
export const SettingsIcon = (p: IconProps) => (
  <Icon {...p}>
    <circle cx="12" cy="12" r="3" />
    <path d="M12 3.5v2.2M12 18.3v2.2M20.5 12h-2.2M5.7 12H3.5M18 6l-1.6 1.6M7.6 16.4 6 18M18 18l-1.6-1.6M7.6 7.6 6 6" />
    <circle cx="12" cy="12" r="6.3" />
  </Icon>
);
export const MacSidebarToggleIcon = (p: IconProps) => (
  <Icon {...p} viewBox="0 0 24 24" strokeWidth={1.75}>
    <rect x="3.5" y="5" width="17" height="14" rx="2.5" />
    <path d="M9 5v14" />
  </Icon>
);
export const MacNoteListToggleIcon = (p: IconProps) => (
  <Icon {...p} viewBox="0 0 24 24" strokeWidth={1.75}>
    <rect x="3.5" y="5" width="17" height="14" rx="2.5" />
    <path d="M14 5v14" />
  </Icon>
);
export const SortIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M8 5v14M4.8 15.8 8 19l3.2-3.2M16 19V5M12.8 8.2 16 5l3.2 3.2" />
  </Icon>
);
