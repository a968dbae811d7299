import { Fragment, useState, type CSSProperties } from 'react';
import { ChevronRight } from 'lucide-react';
import clsx from 'clsx';
import { useResolvedName } from './api';
import { detailTime, logTime, sizeB } from './formats';
import {
  actionBadge,
  actionSentence,
  actorName,
  detailFields,
  fieldLabel,
  idText,
  mainDetail,
  moduleColumn,
  valueForm,
  type LogEntry,
} from './logs';
import { Badge } from './parts';

function ResolvedId({ id }: { id: string }) {
  const name = useResolvedName(id);
  return <>{idText(id, name.data)}</>;
}

function Value({ value }: { value: unknown }) {
  const form = valueForm(value);
  switch (form.kind) {
    case 'empty':
      return <span className="italic text-muted">Vacío</span>;
    case 'id':
      return <ResolvedId id={form.id} />;
    case 'time':
      return <>{detailTime(form.iso)}</>;
    default:
      return <>{form.text}</>;
  }
}

function Unfolded({ entry }: { entry: LogEntry }) {
  const [json, setJson] = useState(false);
  const fields = detailFields(entry.details);
  return (
    <div className="space-y-3 px-4 py-3 text-sm">
      <p className="text-ink">{actionSentence(entry)}</p>
      <button type="button" className="text-xs font-medium text-brand hover:underline" onClick={() => setJson(!json)}>
        {json ? 'Ocultar JSON Original' : 'Ver JSON Original'}
      </button>
      {json ? (
        <pre className="max-h-80 overflow-auto rounded-xl bg-surface p-3 text-xs text-ink">
          {JSON.stringify({ record_id: entry.record_id, user_email: entry.user_email, details: entry.details }, null, 2)}
        </pre>
      ) : (
        <div>
          <h4 className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted">
            Detalles Principales de la Acción
          </h4>
          <dl className="grid grid-cols-2 gap-x-6 gap-y-2 lg:grid-cols-3">
            {fields.map(([key, value]) => (
              <div key={key} className="min-w-0">
                <dt className="text-xs text-muted">{fieldLabel(key)}</dt>
                <dd className="break-words text-ink">
                  <Value value={value} />
                </dd>
              </div>
            ))}
          </dl>
          <p className="mt-3 text-xs text-muted">
            Record ID Interno: <span className="font-mono">{entry.record_id || '-'}</span>
          </p>
        </div>
      )}
    </div>
  );
}

export function LogRow({ entry }: { entry: LogEntry }) {
  const [open, setOpen] = useState(false);
  const badge = actionBadge(entry.action, entry.table_name);
  return (
    <Fragment>
      <tr className="cursor-pointer border-t border-line hover:bg-surface" onClick={() => setOpen(!open)}>
        <td className="px-2 py-2">
          <button
            type="button"
            aria-expanded={open}
            aria-label={open ? 'Ocultar detalle' : 'Ver detalle'}
            onClick={(e) => {
              e.stopPropagation();
              setOpen(!open);
            }}
            className="text-muted"
          >
            <ChevronRight aria-hidden className={clsx('h-4 w-4 transition', open && 'rotate-90')} />
          </button>
        </td>
        <td className="whitespace-nowrap px-2 py-2 text-muted">{logTime(entry.created_at)}</td>
        <td className="px-2 py-2">
          <span className="flex items-center gap-2">
            <Badge picture={entry.user_avatar} texts={[entry.user_name, entry.user_email]} size="h-6 w-6" />
            <span className="truncate text-ink">{actorName(entry)}</span>
          </span>
        </td>
        <td className="px-2 py-2">
          {/* The badge colours are for light surfaces; on dark ones the text is lightened to stay readable. */}
          <span
            className="whitespace-nowrap rounded-full px-2 py-0.5 text-xs font-medium text-(--badge) dark:text-[color-mix(in_srgb,var(--badge),white_55%)]"
            style={{ '--badge': badge.color, background: badge.background } as CSSProperties}
          >
            {badge.label}
          </span>
        </td>
        <td className="px-2 py-2 text-ink">{moduleColumn(entry.table_name)}</td>
        <td className="max-w-xs truncate px-2 py-2 text-ink">{mainDetail(entry)}</td>
        <td className="whitespace-nowrap px-2 py-2 text-right text-muted">{sizeB(entry.size_bytes)}</td>
      </tr>
      {open && (
        <tr className="bg-surface/50">
          <td colSpan={7}>
            <Unfolded entry={entry} />
          </td>
        </tr>
      )}
    </Fragment>
  );
}
