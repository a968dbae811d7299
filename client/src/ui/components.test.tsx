import { describe, expect, it, beforeEach } from 'vitest';
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { CollapsibleSection } from './CollapsibleSection';
import { FilterMenu } from './FilterMenu';
import { useIncremental } from './IncrementalList';
import { KpiCard } from './KpiCard';
import { DatePicker } from './DatePicker';
import { AvatarStack } from './Avatar';
import userEvent from '@testing-library/user-event';

beforeEach(() => localStorage.clear());

describe('collapsible section', () => {
  it('remembers being closed across starts', () => {
    const first = render(
      <CollapsibleSection title="Análisis" storageName="proyectos">
        contenido
      </CollapsibleSection>,
    );
    fireEvent.click(screen.getByRole('button', { name: /Ocultar/ }));
    expect(localStorage.getItem('vemra-charts-open:proyectos')).toBe('0');
    first.unmount();
    render(
      <CollapsibleSection title="Análisis" storageName="proyectos">
        contenido
      </CollapsibleSection>,
    );
    expect(screen.getByRole('button', { name: /Mostrar/ })).toBeInTheDocument();
    expect(screen.queryByText('contenido')).toBeNull();
  });
});

describe('incremental list', () => {
  it('grows by pages and starts over when the list length changes', () => {
    const items = Array.from({ length: 60 }, (_, i) => i);
    const { result, rerender } = renderHook(({ list }) => useIncremental(list, 25), {
      initialProps: { list: items },
    });
    expect(result.current.visible).toHaveLength(25);
    act(() => result.current.loadMore());
    act(() => result.current.loadMore());
    expect(result.current.visible).toHaveLength(60);
    expect(result.current.hasMore).toBe(false);
    rerender({ list: items.slice(0, 40) });
    expect(result.current.visible).toHaveLength(25);
  });
});

describe('filter menu', () => {
  it.each([
    ['todos', 'Estado: Todos'],
    ['default', 'Estado: Por defecto'],
    ['activo', 'Estado: Activo'],
  ])('labels value %s', (value, text) => {
    render(
      <FilterMenu
        label="Estado"
        value={value}
        options={[{ value: 'activo', label: 'Activo', color: '#2563eb' }]}
        onChange={() => {}}
      />,
    );
    // The button's text is its accessible name, so a screen reader says which filter it is.
    expect(screen.getByRole('button', { name: text })).toBeTruthy();
  });

  it('chooses an option by keyboard and closes', async () => {
    let chosen = '';
    render(
      <FilterMenu
        label="Estado"
        value="todos"
        options={[
          { value: 'todos', label: 'Todos' },
          { value: 'pausado', label: 'Pausado' },
        ]}
        onChange={(v) => (chosen = v)}
      />,
    );
    const ui = userEvent.setup();
    screen.getByRole('button', { name: 'Estado: Todos' }).focus();
    await ui.keyboard('{Enter}');
    expect(screen.getByRole('menuitemradio', { name: 'Todos' }).getAttribute('aria-checked')).toBe('true');
    await ui.keyboard('{ArrowDown}{Enter}');
    expect(chosen).toBe('pausado');
    expect(screen.queryByRole('menuitemradio')).toBeNull();
  });
});

describe('KPI card', () => {
  it.each([
    [[0, 5], '100'],
    [[4, 2], '50'],
  ])('shows the change of %j', (series, shown) => {
    render(
      <KpiCard icon={null} label="Proyectos" value={5} series={series} color="#2563eb" changeSuffix="%" />,
    );
    expect(screen.getByTestId('kpi-change').textContent).toBe(`${shown}%`);
  });

  it('hides a zero change', () => {
    render(<KpiCard icon={null} label="Proyectos" value={3} series={[3, 3]} color="#2563eb" />);
    expect(screen.queryByTestId('kpi-change')).toBeNull();
  });
});

describe('date picker', () => {
  it('offers 09:00 when a day is chosen in a picker with time', () => {
    let value = '';
    render(
      <DatePicker value="2025-03-05" withTime onChange={(v) => (value = v)} defaultOpen floating={false} />,
    );
    expect(screen.getByText('marzo 2025')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '9' }));
    expect(value).toBe('2025-03-09T09:00');
  });

  it('shows the placeholder and no clear button without a value', () => {
    render(<DatePicker value="" onChange={() => {}} />);
    expect(screen.getByText('Sin fecha')).toBeInTheDocument();
    expect(screen.queryByLabelText('Quitar fecha')).toBeNull();
  });
});

describe('avatar stack', () => {
  it('shows up to the maximum and counts the rest', () => {
    const members = ['Ana Ruiz', 'Luis', '', 'Eva Paz', 'Sol'].map((n, i) => ({
      id: String(i),
      full_name: n,
      avatar_url: null,
    }));
    render(<AvatarStack members={members} max={3} />);
    expect(screen.getByText('AR')).toBeInTheDocument();
    expect(screen.getByText('U')).toBeInTheDocument();
    expect(screen.getByText('+2')).toBeInTheDocument();
  });
});
