import { Fragment, type ReactNode } from 'react';
import { Link } from 'react-router-dom';
import * as Menu from '@radix-ui/react-dropdown-menu';
import { ChevronRight } from 'lucide-react';
import { layoutTrail } from './breadcrumb';

export interface ShownCrumb {
  path: string | null;
  label: string;
  icon?: ReactNode;
}

function Separator() {
  return <ChevronRight aria-hidden className="h-3.5 w-3.5 shrink-0 text-muted/60" />;
}

function CrumbView({ crumb, last }: { crumb: ShownCrumb; last: boolean }) {
  const body = (
    <>
      {crumb.icon && <span className="[&>svg]:h-3.5 [&>svg]:w-3.5">{crumb.icon}</span>}
      <span className="truncate">{crumb.label}</span>
    </>
  );
  if (last || crumb.path === null) {
    return (
      <span
        aria-current={last ? 'page' : undefined}
        className="flex min-w-0 items-center gap-1.5 font-medium text-ink"
      >
        {body}
      </span>
    );
  }
  return (
    <Link to={crumb.path} className="flex min-w-0 items-center gap-1.5 text-muted hover:text-ink">
      {body}
    </Link>
  );
}

/** The trail: all crumbs up to four; beyond that the first, "…" with the middle ones, the last two. */
export function Breadcrumbs({ crumbs }: { crumbs: ShownCrumb[] }) {
  if (crumbs.length === 0) return null;
  const { first, hidden, rest } = layoutTrail(crumbs);
  const lastIndex = crumbs.length - 1;
  const shown: (ShownCrumb | 'more')[] = hidden.length ? [...first, 'more', ...rest] : first;
  return (
    <nav aria-label="Rastro" className="hidden min-w-0 items-center gap-1.5 text-sm md:flex">
      {shown.map((item, i) => (
        <Fragment key={item === 'more' ? 'more' : `${item.path ?? 'leaf'}-${i}`}>
          {i > 0 && <Separator />}
          {item === 'more' ? (
            <Menu.Root modal={false}>
              <Menu.Trigger
                aria-label="Ver rastro completo"
                title="Ver rastro completo"
                className="rounded-md px-1.5 text-muted hover:bg-surface hover:text-ink"
              >
                …
              </Menu.Trigger>
              <Menu.Portal>
                <Menu.Content
                  align="start"
                  sideOffset={6}
                  className="z-50 min-w-44 rounded-xl border border-line bg-panel p-1 text-sm shadow-lg"
                >
                  {hidden.map((crumb, j) => (
                    <Menu.Item key={`${crumb.path}-${j}`} asChild>
                      {crumb.path === null ? (
                        <span className="block rounded-lg px-2.5 py-1.5 text-ink">{crumb.label}</span>
                      ) : (
                        <Link
                          to={crumb.path}
                          className="block rounded-lg px-2.5 py-1.5 text-ink outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800"
                        >
                          {crumb.label}
                        </Link>
                      )}
                    </Menu.Item>
                  ))}
                </Menu.Content>
              </Menu.Portal>
            </Menu.Root>
          ) : (
            <CrumbView crumb={item} last={crumbs.indexOf(item) === lastIndex} />
          )}
        </Fragment>
      ))}
    </nav>
  );
}
